// SQL Server's own quoting as a dialect: the statements the plug-ins write for a connection
// whose driver is FreeTDS, checked as text, and run (SQLite reads [x] names too) to show that
// they select what the host's texts select.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/sql_dialect.h"
#include "database/sql_names.h"
#include "samples/sample_database.h"
#include "summary/plugin/field_exists.h"
#include "summary/plugin/wage_types.h"
#include "template/template_format.h"
#include "tests/common/scratch_folder.h"

namespace tally::summary {
namespace {

// A sample database spoken to in the dialect a FreeTDS driver gets; every text is kept.
class SpokenAs : public db::Connection {
 public:
  SpokenAs(std::shared_ptr<db::Connection> inner, db::SqlDialect dialect)
      : inner_(std::move(inner)), dialect_(dialect) {}
  std::string ConnectionString() const override { return inner_->ConnectionString(); }
  db::Recordset Execute(std::string_view sql, const std::vector<Variant>& params) override {
    texts.emplace_back(sql);
    return inner_->Execute(sql, params);
  }
  std::string DriverName() const override { return inner_->DriverName(); }
  const db::SqlDialect& Dialect() const override { return dialect_; }

  std::vector<std::string> texts;

 private:
  std::shared_ptr<db::Connection> inner_;
  db::SqlDialect dialect_;
};

class SqlServerDialect : public ::testing::Test {
 protected:
  void SetUp() override {
    samples::SampleOptions options;
    options.employees = 12;
    samples::WriteSampleDatabase(folder / "host.db", options);
    auto open = [&] { return db::OpenConnection("sqlite:" + (folder / "host.db").string()); };
    host = std::make_shared<SpokenAs>(open(), db::SqlDialect(db::DialectKind::Sqlite));
    server = std::make_shared<SpokenAs>(
        open(), db::SqlDialect::ForDriver("libtdsodbc.so", "Microsoft SQL Server"));
  }

  testing::ScratchFolder folder;
  std::shared_ptr<SpokenAs> host;
  std::shared_ptr<SpokenAs> server;
};

TEST_F(SqlServerDialect, TheFreeTdsDriverGetsBracketedNamesAndTheHostsComparisons) {
  ASSERT_EQ(server->Dialect().Kind(), db::DialectKind::SqlServer);
  EXPECT_EQ(db::TableRef(*server, "TableInfo"), "[TableInfo]");
  EXPECT_EQ(db::ColumnRef(*server, "AttenSum", "O]dd"), "[O]]dd]");
  EXPECT_EQ(db::AliasRef(*server, "AS", "[AS]"), "[AS]");
  EXPECT_EQ(db::ExpressionRef(*server, "AttenSum", "［出勤天數］+[OTDays] & '[x]'"),
            "[出勤天數]+[OTDays] & '[x]'");
  EXPECT_EQ(server->Dialect().DateLiteral(Date{45331}), "'2024-02-09'");
  EXPECT_TRUE(server->Dialect().OneStatementPerCall());
  EXPECT_GT(server->Dialect().FetchBlockRows(), 0u);
  EXPECT_EQ(server->Dialect().ReadOnlyStatement(), "");
}

// Each statement as the host writes it, with the table names bracketed, and the same answer.
TEST_F(SqlServerDialect, StatementsSelectWhatTheHostsTextsSelect) {
  EXPECT_EQ(WageTypeStatement(*server, "PayDetail"),
            "SELECT C.SubItem FROM ([TableInfo] AS B INNER JOIN [Dict_Pub] AS A ON B.Info = "
            "A.SubItem) INNER JOIN [Dict_Pub] AS C ON A.ChiID = C.ParID Where B.TableName = "
            "'PayDetail' And B.FieldName = 'WageType' ORDER BY C.SubItem");
  EXPECT_EQ(WageTypeStatement(*host, "PayDetail"),
            "SELECT C.SubItem FROM (TableInfo AS B INNER JOIN Dict_Pub AS A ON B.Info = "
            "A.SubItem) INNER JOIN Dict_Pub AS C ON A.ChiID = C.ParID Where B.TableName = "
            "'PayDetail' And B.FieldName = 'WageType' ORDER BY C.SubItem");
  frame::ComboBoxModel onServer(frame::ControlSpec{}), onHost(frame::ControlSpec{});
  FillWageTypes(*server, "PayDetail", onServer);
  FillWageTypes(*host, "PayDetail", onHost);
  EXPECT_GT(onHost.Items().size(), 1u);
  EXPECT_EQ(onServer.Items(), onHost.Items());

  for (const char* field : {"EmpID", "WageType", "NoSuchField"}) {
    EXPECT_EQ(FieldExists(*server, field, "PayDetail"), FieldExists(*host, field, "PayDetail"))
        << field;
  }
  EXPECT_EQ(server->texts.back(),
            "SELECT  FieldName From [TableInfo]  WHERE (TableName = 'PayDetail') AND (FieldName "
            "= 'NoSuchField')");

  tmpl::FieldCatalogue onServerCatalogue(*server, "AttenSum");
  tmpl::FieldCatalogue onHostCatalogue(*host, "AttenSum");
  std::string type, hostType;
  int16_t length = 0, hostLength = 0;
  EXPECT_EQ(onServerCatalogue.Lookup("姓名", type, length),
            onHostCatalogue.Lookup("姓名", hostType, hostLength));
  EXPECT_EQ(type, hostType);
  EXPECT_EQ(server->texts.back(),
            "select FieldName, FieldType, FieldLength from [TableInfo] where TableName = ? and "
            "Info = ?");
}

}  // namespace
}  // namespace tally::summary
