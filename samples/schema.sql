-- Sample host database: the tables the host application keeps and the plug-ins read.
-- Dates are 'YYYY-MM-DD' text in columns declared DATE; punches are 'HH:MM' text.
-- The fixed reference data (catalogue, dictionary, users, rights, captions) stands here;
-- the data generator adds employees, attendance and summaries.

PRAGMA foreign_keys = OFF;

-- Field catalogue: one row per field of a table, with the caption templates write in brackets.
CREATE TABLE TableInfo (
  -- Table and field names compare without regard to letter case, as in the host's own
  -- database: the plug-ins ask for 'Persinfo' where the catalogue says PersInfo.
  TableName   VARCHAR(50) NOT NULL COLLATE NOCASE,
  Info        VARCHAR(50) NOT NULL,
  FieldName   VARCHAR(50) NOT NULL COLLATE NOCASE,
  FieldType   VARCHAR(20),
  FieldLength INTEGER,
  PRIMARY KEY (TableName, FieldName)
);

-- Dictionary tree: top items (ParID 0) name a catalogue caption; their children are its values.
CREATE TABLE Dict_Pub (
  ChiID   INTEGER PRIMARY KEY,
  SubItem VARCHAR(50) NOT NULL,
  ParID   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX Dict_Pub_ParID ON Dict_Pub (ParID);

CREATE TABLE PersInfo (
  EmpID    VARCHAR(15) PRIMARY KEY,
  Employee VARCHAR(20) NOT NULL,
  Sex      VARCHAR(2),
  Factory  VARCHAR(30),
  Dept     VARCHAR(30),
  Team     VARCHAR(30),
  Job      VARCHAR(20),
  WageType VARCHAR(10),
  JoinDate DATE,
  CardNo   VARCHAR(10)
);
CREATE INDEX PersInfo_Org ON PersInfo (Factory, Dept, Team);

-- Employees who have left.
CREATE TABLE DimissionInfo (
  EmpID       VARCHAR(15) PRIMARY KEY,
  Employee    VARCHAR(20) NOT NULL,
  Sex         VARCHAR(2),
  Factory     VARCHAR(30),
  Dept        VARCHAR(30),
  Team        VARCHAR(30),
  Job         VARCHAR(20),
  WageType    VARCHAR(10),
  JoinDate    DATE,
  CardNo      VARCHAR(10),
  LeaveDate   DATE,
  LeaveReason VARCHAR(50)
);
CREATE INDEX DimissionInfo_Org ON DimissionInfo (Factory, Dept, Team);

-- Attendance results: one row per employee and calendar day.
CREATE TABLE AttenResult (
  EmpID       VARCHAR(15) NOT NULL,
  Employee    VARCHAR(20),
  Factory     VARCHAR(30),
  Dept        VARCHAR(30),
  Team        VARCHAR(30),
  WkDate      DATE NOT NULL,
  ShiftName   VARCHAR(10),
  OnDuty1     VARCHAR(5),
  OffDuty1    VARCHAR(5),
  OnDuty2     VARCHAR(5),
  OffDuty2    VARCHAR(5),
  OnDuty3     VARCHAR(5),
  OffDuty3    VARCHAR(5),
  WorkHours   REAL,
  OTHours     REAL,
  HoliOTHours REAL,
  LateMins    INTEGER,
  EarlyMins   INTEGER,
  AbsentHours REAL,
  LeaveHours  REAL,
  LeaveName   VARCHAR(10),
  AttDays     REAL,
  OTDays      REAL,
  HoliOTName  VARCHAR(20),
  Remark      VARCHAR(50),
  PRIMARY KEY (EmpID, WkDate)
);

-- The same for employees who have left.
CREATE TABLE dimAttenResult (
  EmpID       VARCHAR(15) NOT NULL,
  Employee    VARCHAR(20),
  Factory     VARCHAR(30),
  Dept        VARCHAR(30),
  Team        VARCHAR(30),
  WkDate      DATE NOT NULL,
  ShiftName   VARCHAR(10),
  OnDuty1     VARCHAR(5),
  OffDuty1    VARCHAR(5),
  OnDuty2     VARCHAR(5),
  OffDuty2    VARCHAR(5),
  OnDuty3     VARCHAR(5),
  OffDuty3    VARCHAR(5),
  WorkHours   REAL,
  OTHours     REAL,
  HoliOTHours REAL,
  LateMins    INTEGER,
  EarlyMins   INTEGER,
  AbsentHours REAL,
  LeaveHours  REAL,
  LeaveName   VARCHAR(10),
  AttDays     REAL,
  OTDays      REAL,
  HoliOTName  VARCHAR(20),
  Remark      VARCHAR(50),
  PRIMARY KEY (EmpID, WkDate)
);

-- Exchanged rest days: the employee rests on WorkDate and makes it up on RestDate.
CREATE TABLE Ex_Rest (
  EmpID    VARCHAR(15) NOT NULL,
  WorkDate DATE NOT NULL,
  RestDate DATE NOT NULL,
  PRIMARY KEY (EmpID, WorkDate)
);

-- Monthly attendance summary, one row per employee and month.
CREATE TABLE AttenSum (
  EmpID       VARCHAR(15) NOT NULL,
  Employee    VARCHAR(20),
  Factory     VARCHAR(30),
  Dept        VARCHAR(30),
  Team        VARCHAR(30),
  Yea         VARCHAR(4) NOT NULL,
  Mon         VARCHAR(2) NOT NULL,
  DutyDays    REAL,
  AttDays     REAL,
  OTDays      REAL,
  WorkHours   REAL,
  OTHours     REAL,
  HoliOTHours REAL,
  LateTimes   INTEGER,
  EarlyTimes  INTEGER,
  AbsentHours REAL,
  LeaveHours  REAL,
  PRIMARY KEY (EmpID, Yea, Mon)
);

-- Monthly wage detail, one row per employee and month.
CREATE TABLE PayDetail (
  EmpID     VARCHAR(15) NOT NULL,
  Employee  VARCHAR(20),
  Factory   VARCHAR(30),
  Dept      VARCHAR(30),
  Team      VARCHAR(30),
  WageType  VARCHAR(10),
  Yea       VARCHAR(4) NOT NULL,
  Mon       VARCHAR(2) NOT NULL,
  BasePay   REAL,
  OTPay     REAL,
  Allowance REAL,
  Bonus     REAL,
  Deduction REAL,
  Insurance REAL,
  Tax       REAL,
  NetPay    REAL,
  PRIMARY KEY (EmpID, Yea, Mon)
);

-- Monthly wage totals per team and wage type: no employee numbers.
CREATE TABLE DeptPaySum (
  Factory   VARCHAR(30) NOT NULL,
  Dept      VARCHAR(30) NOT NULL,
  Team      VARCHAR(30) NOT NULL,
  WageType  VARCHAR(10) NOT NULL,
  Yea       VARCHAR(4) NOT NULL,
  Mon       VARCHAR(2) NOT NULL,
  HeadCount INTEGER,
  AttDays   REAL,
  OTHours   REAL,
  TotalPay  REAL,
  PRIMARY KEY (Factory, Dept, Team, WageType, Yea, Mon)
);

-- Signed-in users of the host. An administrator sees the whole organisation.
CREATE TABLE UserInfo (
  UserName VARCHAR(20) PRIMARY KEY,
  FullName VARCHAR(30),
  IsAdmin  INTEGER NOT NULL DEFAULT 0
);

-- What a user may see: a whole factory (Dept empty) or one department of a factory.
CREATE TABLE UserRight (
  UserName VARCHAR(20) NOT NULL,
  Factory  VARCHAR(30) NOT NULL,
  Dept     VARCHAR(30) NOT NULL DEFAULT '',
  PRIMARY KEY (UserName, Factory, Dept)
);

-- Control captions by resource key (the plug-in), control name and language type.
-- The control name frmTallysheet stands for the window's own caption.
CREATE TABLE ControlInfo (
  ResKey      VARCHAR(20) NOT NULL,
  ControlName VARCHAR(30) NOT NULL,
  LangType    INTEGER NOT NULL,
  Caption     VARCHAR(100) NOT NULL,
  PRIMARY KEY (ResKey, ControlName, LangType)
);

-- ---------------------------------------------------------------------------------------
-- Field catalogue.

INSERT INTO TableInfo (TableName, Info, FieldName, FieldType, FieldLength) VALUES
  ('PersInfo', '工號', 'EmpID', 'varchar', 15),
  ('PersInfo', '姓名', 'Employee', 'varchar', 20),
  ('PersInfo', '性別', 'Sex', 'varchar', 2),
  ('PersInfo', '廠別', 'Factory', 'varchar', 30),
  ('PersInfo', '部門', 'Dept', 'varchar', 30),
  ('PersInfo', '班組', 'Team', 'varchar', 30),
  ('PersInfo', '職務', 'Job', 'varchar', 20),
  ('PersInfo', '薪資類別', 'WageType', 'varchar', 10),
  ('PersInfo', '入廠日期', 'JoinDate', 'datetime', 8),
  ('PersInfo', '卡號', 'CardNo', 'varchar', 10),

  ('DimissionInfo', '工號', 'EmpID', 'varchar', 15),
  ('DimissionInfo', '姓名', 'Employee', 'varchar', 20),
  ('DimissionInfo', '性別', 'Sex', 'varchar', 2),
  ('DimissionInfo', '廠別', 'Factory', 'varchar', 30),
  ('DimissionInfo', '部門', 'Dept', 'varchar', 30),
  ('DimissionInfo', '班組', 'Team', 'varchar', 30),
  ('DimissionInfo', '職務', 'Job', 'varchar', 20),
  ('DimissionInfo', '薪資類別', 'WageType', 'varchar', 10),
  ('DimissionInfo', '入廠日期', 'JoinDate', 'datetime', 8),
  ('DimissionInfo', '卡號', 'CardNo', 'varchar', 10),
  ('DimissionInfo', '離職日期', 'LeaveDate', 'datetime', 8),
  ('DimissionInfo', '離職原因', 'LeaveReason', 'varchar', 50),

  ('AttenResult', '工號', 'EmpID', 'varchar', 15),
  ('AttenResult', '姓名', 'Employee', 'varchar', 20),
  ('AttenResult', '廠別', 'Factory', 'varchar', 30),
  ('AttenResult', '部門', 'Dept', 'varchar', 30),
  ('AttenResult', '班組', 'Team', 'varchar', 30),
  ('AttenResult', '日期', 'WkDate', 'datetime', 8),
  ('AttenResult', '班次', 'ShiftName', 'varchar', 10),
  ('AttenResult', '上班1', 'OnDuty1', 'varchar', 5),
  ('AttenResult', '下班1', 'OffDuty1', 'varchar', 5),
  ('AttenResult', '上班2', 'OnDuty2', 'varchar', 5),
  ('AttenResult', '下班2', 'OffDuty2', 'varchar', 5),
  ('AttenResult', '上班3', 'OnDuty3', 'varchar', 5),
  ('AttenResult', '下班3', 'OffDuty3', 'varchar', 5),
  ('AttenResult', '工作時數', 'WorkHours', 'float', 8),
  ('AttenResult', '加班時數', 'OTHours', 'float', 8),
  ('AttenResult', '假日加班', 'HoliOTHours', 'float', 8),
  ('AttenResult', '遲到分鐘', 'LateMins', 'int', 4),
  ('AttenResult', '早退分鐘', 'EarlyMins', 'int', 4),
  ('AttenResult', '曠工時數', 'AbsentHours', 'float', 8),
  ('AttenResult', '請假時數', 'LeaveHours', 'float', 8),
  ('AttenResult', '假別', 'LeaveName', 'varchar', 10),
  ('AttenResult', '出勤天數', 'AttDays', 'float', 8),
  ('AttenResult', '加班天數', 'OTDays', 'float', 8),
  ('AttenResult', '假日名稱', 'HoliOTName', 'varchar', 20),
  ('AttenResult', '備註', 'Remark', 'varchar', 50),

  ('dimAttenResult', '工號', 'EmpID', 'varchar', 15),
  ('dimAttenResult', '姓名', 'Employee', 'varchar', 20),
  ('dimAttenResult', '廠別', 'Factory', 'varchar', 30),
  ('dimAttenResult', '部門', 'Dept', 'varchar', 30),
  ('dimAttenResult', '班組', 'Team', 'varchar', 30),
  ('dimAttenResult', '日期', 'WkDate', 'datetime', 8),
  ('dimAttenResult', '班次', 'ShiftName', 'varchar', 10),
  ('dimAttenResult', '上班1', 'OnDuty1', 'varchar', 5),
  ('dimAttenResult', '下班1', 'OffDuty1', 'varchar', 5),
  ('dimAttenResult', '上班2', 'OnDuty2', 'varchar', 5),
  ('dimAttenResult', '下班2', 'OffDuty2', 'varchar', 5),
  ('dimAttenResult', '上班3', 'OnDuty3', 'varchar', 5),
  ('dimAttenResult', '下班3', 'OffDuty3', 'varchar', 5),
  ('dimAttenResult', '工作時數', 'WorkHours', 'float', 8),
  ('dimAttenResult', '加班時數', 'OTHours', 'float', 8),
  ('dimAttenResult', '假日加班', 'HoliOTHours', 'float', 8),
  ('dimAttenResult', '遲到分鐘', 'LateMins', 'int', 4),
  ('dimAttenResult', '早退分鐘', 'EarlyMins', 'int', 4),
  ('dimAttenResult', '曠工時數', 'AbsentHours', 'float', 8),
  ('dimAttenResult', '請假時數', 'LeaveHours', 'float', 8),
  ('dimAttenResult', '假別', 'LeaveName', 'varchar', 10),
  ('dimAttenResult', '出勤天數', 'AttDays', 'float', 8),
  ('dimAttenResult', '加班天數', 'OTDays', 'float', 8),
  ('dimAttenResult', '假日名稱', 'HoliOTName', 'varchar', 20),
  ('dimAttenResult', '備註', 'Remark', 'varchar', 50),

  ('Ex_Rest', '工號', 'EmpID', 'varchar', 15),
  ('Ex_Rest', '調休日期', 'WorkDate', 'datetime', 8),
  ('Ex_Rest', '補班日期', 'RestDate', 'datetime', 8),

  ('AttenSum', '工號', 'EmpID', 'varchar', 15),
  ('AttenSum', '姓名', 'Employee', 'varchar', 20),
  ('AttenSum', '廠別', 'Factory', 'varchar', 30),
  ('AttenSum', '部門', 'Dept', 'varchar', 30),
  ('AttenSum', '班組', 'Team', 'varchar', 30),
  ('AttenSum', '年份', 'Yea', 'varchar', 4),
  ('AttenSum', '月份', 'Mon', 'varchar', 2),
  ('AttenSum', '應到天數', 'DutyDays', 'float', 8),
  ('AttenSum', '出勤天數', 'AttDays', 'float', 8),
  ('AttenSum', '加班天數', 'OTDays', 'float', 8),
  ('AttenSum', '工作時數', 'WorkHours', 'float', 8),
  ('AttenSum', '加班時數', 'OTHours', 'float', 8),
  ('AttenSum', '假日加班', 'HoliOTHours', 'float', 8),
  ('AttenSum', '遲到次數', 'LateTimes', 'int', 4),
  ('AttenSum', '早退次數', 'EarlyTimes', 'int', 4),
  ('AttenSum', '曠工時數', 'AbsentHours', 'float', 8),
  ('AttenSum', '請假時數', 'LeaveHours', 'float', 8),

  ('PayDetail', '工號', 'EmpID', 'varchar', 15),
  ('PayDetail', '姓名', 'Employee', 'varchar', 20),
  ('PayDetail', '廠別', 'Factory', 'varchar', 30),
  ('PayDetail', '部門', 'Dept', 'varchar', 30),
  ('PayDetail', '班組', 'Team', 'varchar', 30),
  ('PayDetail', '薪資類別', 'WageType', 'varchar', 10),
  ('PayDetail', '年份', 'Yea', 'varchar', 4),
  ('PayDetail', '月份', 'Mon', 'varchar', 2),
  ('PayDetail', '底薪', 'BasePay', 'float', 8),
  ('PayDetail', '加班費', 'OTPay', 'float', 8),
  ('PayDetail', '津貼', 'Allowance', 'float', 8),
  ('PayDetail', '獎金', 'Bonus', 'float', 8),
  ('PayDetail', '扣款', 'Deduction', 'float', 8),
  ('PayDetail', '勞健保', 'Insurance', 'float', 8),
  ('PayDetail', '所得稅', 'Tax', 'float', 8),
  ('PayDetail', '實發金額', 'NetPay', 'float', 8),

  ('DeptPaySum', '廠別', 'Factory', 'varchar', 30),
  ('DeptPaySum', '部門', 'Dept', 'varchar', 30),
  ('DeptPaySum', '班組', 'Team', 'varchar', 30),
  ('DeptPaySum', '薪資類別', 'WageType', 'varchar', 10),
  ('DeptPaySum', '年份', 'Yea', 'varchar', 4),
  ('DeptPaySum', '月份', 'Mon', 'varchar', 2),
  ('DeptPaySum', '人數', 'HeadCount', 'int', 4),
  ('DeptPaySum', '出勤天數', 'AttDays', 'float', 8),
  ('DeptPaySum', '加班時數', 'OTHours', 'float', 8),
  ('DeptPaySum', '薪資總額', 'TotalPay', 'float', 8);

-- ---------------------------------------------------------------------------------------
-- Dictionary: the factory item (the caption of PersInfo.Factory) with factories, departments
-- and teams below it; the wage-type item (the caption of PersInfo.WageType) with wage types.

INSERT INTO Dict_Pub (ChiID, SubItem, ParID) VALUES
  (1, '廠別', 0),
    (10, '台北廠', 1),
      (100, '生產部', 10),
        (1000, '甲班', 100),
        (1001, '乙班', 100),
        (1002, '夜班', 100),
      (101, '品管部', 10),
        (1010, '檢驗組', 101),
        (1011, '稽核組', 101),
      (102, '行政部', 10),
        (1020, '人事組', 102),
        (1021, '總務組', 102),
    (11, '桃園廠', 1),
      (110, '生產部', 11),
        (1100, '甲班', 110),
        (1101, '乙班', 110),
      (111, '品管部', 11),
        (1110, '檢驗組', 111),
        (1111, 'O''Neil', 111),
      (112, '倉儲部', 11),
        (1120, '收貨組', 112),
        (1121, '出貨組', 112),
    (12, '台中廠', 1),
      (120, '生產部', 12),
        (1200, '甲班', 120),
        (1201, '乙班', 120),
        (1202, '夜班', 120),
      (121, '研發部', 12),
        (1210, '設計組', 121),
        (1211, '測試組', 121),
  (2, '薪資類別', 0),
    (20, '月薪', 2),
    (21, '日薪', 2),
    (22, '計件', 2);

-- ---------------------------------------------------------------------------------------
-- Users and what they may see.

INSERT INTO UserInfo (UserName, FullName, IsAdmin) VALUES
  ('admin', '系統管理員', 1),
  ('manager', '廠務經理', 0),
  ('clerk', '人事專員', 0),
  ('guest', '訪客', 0);

INSERT INTO UserRight (UserName, Factory, Dept) VALUES
  ('manager', '台北廠', ''),
  ('manager', '桃園廠', ''),
  ('clerk', '桃園廠', '品管部'),
  ('clerk', '台中廠', '生產部');

-- ---------------------------------------------------------------------------------------
-- Control captions. Label1 to Label6 are the labels tagged 1000 to 1005.

INSERT INTO ControlInfo (ResKey, ControlName, LangType, Caption) VALUES
  ('Tallymonth', 'frmTallysheet', 1028, '考勤月報表_V5.2'),
  ('Tallymonth', 'Label1', 1028, '年份：'),
  ('Tallymonth', 'Label2', 1028, '月份：'),
  ('Tallymonth', 'Label3', 1028, '工號：'),
  ('Tallymonth', 'Label4', 1028, '姓名：'),
  ('Tallymonth', 'Label5', 1028, '日期：'),
  ('Tallymonth', 'Label6', 1028, '--'),
  ('Tallymonth', 'CmdConfirm', 1028, '確定'),
  ('Tallymonth', 'cmdClose', 1028, '退出'),

  ('Tallymonth', 'frmTallysheet', 2052, '考勤月报表_V5.2'),
  ('Tallymonth', 'Label1', 2052, '年份：'),
  ('Tallymonth', 'Label2', 2052, '月份：'),
  ('Tallymonth', 'Label3', 2052, '工号：'),
  ('Tallymonth', 'Label4', 2052, '姓名：'),
  ('Tallymonth', 'Label5', 2052, '日期：'),
  ('Tallymonth', 'Label6', 2052, '--'),
  ('Tallymonth', 'CmdConfirm', 2052, '确定'),
  ('Tallymonth', 'cmdClose', 2052, '退出'),

  ('Tallymonth', 'frmTallysheet', 1033, 'Monthly Attendance Report_V5.2'),
  ('Tallymonth', 'Label1', 1033, 'Year:'),
  ('Tallymonth', 'Label2', 1033, 'Month:'),
  ('Tallymonth', 'Label3', 1033, 'No.:'),
  ('Tallymonth', 'Label4', 1033, 'Name:'),
  ('Tallymonth', 'Label5', 1033, 'Date:'),
  ('Tallymonth', 'Label6', 1033, '--'),
  ('Tallymonth', 'CmdConfirm', 1033, 'OK'),
  ('Tallymonth', 'cmdClose', 1033, 'Exit'),

  ('Tallysum', 'frmTallysheet', 1028, '匯總報表_V5.2'),
  ('Tallysum', 'Label1', 1028, '年份：'),
  ('Tallysum', 'Label2', 1028, '月份：'),
  ('Tallysum', 'Label3', 1028, '工號：'),
  ('Tallysum', 'Label4', 1028, '姓名：'),
  ('Tallysum', 'Label5', 1028, '標題：'),
  ('Tallysum', 'CmdConfirm', 1028, '確定'),
  ('Tallysum', 'cmdClose', 1028, '退出'),

  ('Tallysum', 'frmTallysheet', 2052, '汇总报表_V5.2'),
  ('Tallysum', 'Label1', 2052, '年份：'),
  ('Tallysum', 'Label2', 2052, '月份：'),
  ('Tallysum', 'Label3', 2052, '工号：'),
  ('Tallysum', 'Label4', 2052, '姓名：'),
  ('Tallysum', 'Label5', 2052, '标题：'),
  ('Tallysum', 'CmdConfirm', 2052, '确定'),
  ('Tallysum', 'cmdClose', 2052, '退出'),

  ('Tallysum', 'frmTallysheet', 1033, 'Summary Report_V5.2'),
  ('Tallysum', 'Label1', 1033, 'Year:'),
  ('Tallysum', 'Label2', 1033, 'Month:'),
  ('Tallysum', 'Label3', 1033, 'No.:'),
  ('Tallysum', 'Label4', 1033, 'Name:'),
  ('Tallysum', 'Label5', 1033, 'Title:'),
  ('Tallysum', 'CmdConfirm', 1033, 'OK'),
  ('Tallysum', 'cmdClose', 1033, 'Exit');

-- Language type 0, the host's default, reads as traditional Chinese.
INSERT INTO ControlInfo (ResKey, ControlName, LangType, Caption)
  SELECT ResKey, ControlName, 0, Caption FROM ControlInfo WHERE LangType = 1028;
