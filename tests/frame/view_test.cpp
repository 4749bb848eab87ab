// The Qt face of the selection window: designed controls at their places, mirroring the
// window logic and handing the user's actions to it.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "frame/qt_dialogs.h"
#include "frame/tallysheet_view.h"
#include "tests/frame/frame_fixture.h"

namespace tally::testing {
namespace {

// Checks that the Qt widgets and the window logic stay in step in both directions. User actions
// are imitated on the widgets, by clicks, selections or directly emitted signals, and must arrive
// in the window's models; changes made through the window must appear in the widgets. Widgets are
// found by their object names, which are the designed control names, and exist only while the
// window is loaded. No event loop runs between the steps of a window test, so deferred deletions
// and layout changes are pushed through by hand. The dialog tests instead answer real modal boxes
// from a timer, and main supplies the QApplication the widgets depend on.
class WindowView : public FrameTest {
 protected:
  // The check for a view is an EXPECT because an ASSERT cannot be used in a function that returns
  // a value. A test therefore goes on even when the view is absent.
  std::shared_ptr<frame::frmTallysheet> Open() {
    kq = std::make_unique<frame::KQ>(NewModule());
    Show(*kq, "AttenResult", D(2024, 5, 1));
    auto window = kq->Module().Window();
    EXPECT_NE(window->View(), nullptr);
    return window;
  }
  // The search is recursive and matches type as well as name, so a control built as another widget
  // class counts as not found. It goes through the current view: call it only while the window is
  // loaded, and again after a reload, as earlier pointers belong to the old view.
  template <class T>
  T* Find(const char* name) {
    auto* widget = kq->Module().Window()->View()->Widget()->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Objects released with deleteLater are destroyed only when their posted event is handled.
  // Without a running event loop that has to be asked for by naming the DeferredDelete type.
  static void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<frame::KQ> kq;
};

TEST_F(WindowView, ControlsStandWhereDesigned) {
  auto window = Open();
  QWidget* top = window->View()->Widget();
  // The design measures in units of which 15 make one pixel, so the window is 416 by 328 pixels.
  EXPECT_EQ(top->size(), QSize(6240 / 15, 4920 / 15));
  EXPECT_EQ(top->minimumSize(), top->maximumSize());  // fixed border
  EXPECT_FALSE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(top->windowTitle(), QString::fromUtf8("考勤月报表_V5.2"));

  struct Place {
    const char* name;
    QRect pixels;
  };
  // Pixel rectangles relative to each control's parent widget, as geometry() reports them.
  const Place places[] = {
      {"TxtYear", {45, 15, 31, 22}},       {"UDYear", {76, 15, 16, 22}},
      {"TxtMonth", {128, 15, 19, 22}},     {"UDMonth", {147, 15, 16, 22}},
      {"dtpBeginDate", {213, 18, 90, 20}}, {"dtpEndDate", {320, 18, 92, 20}},
      {"tvwGroup", {3, 48, 200, 216}},     {"lstEmpInfo", {203, 48, 194, 214}},
      {"TxtEmpID", {40, 272, 65, 18}},     {"TxtEmployee", {160, 272, 73, 18}},
      {"CmdConfirm", {250, 272, 66, 23}},  {"cmdClose", {332, 270, 66, 23}},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    auto* widget = top->findChild<QWidget*>(place.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), place.pixels);
  }
  // Locked: nothing to type into, the spinner writes it.
  auto* year = Find<QLabel>("TxtYear");
  EXPECT_EQ(year->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(year->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(year->text(), "2024");
  // Spinning the year has to move the label and the begin date together, leaving month and day
  // alone.
  window->SpinYear(2030);
  EXPECT_EQ(year->text(), "2030");
  EXPECT_EQ(Find<QDateEdit>("dtpBeginDate")->date(), QDate(2030, 5, 1));
  // Back to 2024, because the date checks at the end of the test expect the month the window was
  // opened with.
  window->SpinYear(2024);
  auto* search = Find<QLineEdit>("TxtEmpID");
  EXPECT_FALSE(search->hasFrame());
  EXPECT_FALSE(search->isReadOnly());
  EXPECT_EQ(Find<QLineEdit>("TxtEmpID")->maxLength(), 15);
  EXPECT_EQ(Find<QLineEdit>("TxtEmployee")->maxLength(), 20);
  EXPECT_EQ(Find<QPushButton>("CmdConfirm")->text(), QString::fromUtf8("確定"));  // captioned
  EXPECT_EQ(Find<QListWidget>("lstEmpInfo")->selectionMode(), QAbstractItemView::ExtendedSelection);
  // isVisibleTo asks whether the bar would appear if the window were shown, so the answer does not
  // depend on the window being on screen.
  EXPECT_FALSE(Find<QWidget>("ProgressBar")->isVisibleTo(top));
  EXPECT_EQ(Find<QDateEdit>("dtpBeginDate")->date(), QDate(2024, 5, 1));
  EXPECT_EQ(Find<QDateEdit>("dtpEndDate")->date(), QDate(2024, 5, 31));
}

TEST_F(WindowView, TreeListAndStatusFollowTheUser) {
  auto window = Open();
  auto* tree = Find<QTreeWidget>("tvwGroup");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QString::fromUtf8("全部"));
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);

  // Emitting the signal stands in for a mouse click. The first child of the root is the factory
  // with three employees.
  emit tree->itemClicked(root->child(0), 0);
  auto* list = Find<QListWidget>("lstEmpInfo");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("E001     張三"));
  auto* status = Find<QStatusBar>("StatusBar");
  const auto panels = status->findChildren<QLabel*>();
  ASSERT_FALSE(panels.empty());
  EXPECT_EQ(panels[0]->text(), QString::fromUtf8("部門人員 人數：3"));

  // Selecting items in the widget must update the model's indices, and through them the count in
  // the status text.
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  EXPECT_EQ(window->lstEmpInfo().SelectedIndices(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(window->StatusText(), "共選中人數：2");

  // The script's way goes through the same models.
  window->SelectItems({1});
  // SelectItems replaces the selection instead of adding to it, so the items picked above lose
  // their mark in the widget as well.
  EXPECT_FALSE(list->item(0)->isSelected());
  EXPECT_TRUE(list->item(1)->isSelected());

  root->child(0)->setExpanded(true);
  EXPECT_TRUE(window->tvwGroup().Node("Root.0")->expanded);

  auto* number = Find<QLineEdit>("TxtEmpID");
  // setText does not raise textEdited, which Qt keeps for the user's own typing, so the signal is
  // emitted by hand before Enter is imitated.
  number->setText("E004");
  emit number->textEdited("E004");
  emit number->returnPressed();
  EXPECT_EQ(window->lstEmpInfo().Items(), std::vector<std::string>{"E004     O'Brien"});
  EXPECT_EQ(list->count(), 1);
}

// Both ways out must unload the window and save its settings. The saved end day is 31 after May
// and 30 after June, so the second value proves that the second unload wrote again.
TEST_F(WindowView, CloseBoxAndExitButtonUnload) {
  auto window = Open();
  window->View()->Widget()->close();
  FlushDeletes();
  EXPECT_FALSE(window->IsLoaded());
  EXPECT_EQ(window->View(), nullptr);
  EXPECT_EQ(Ini("考勤月報表", "EndDateValue"), "31");

  // The same window object is loaded a second time with a new view, which is why the button is
  // looked up only after this call.
  Show(*kq, "AttenResult", D(2024, 6, 1));
  ASSERT_NE(window->View(), nullptr);
  bool closed = false;
  // The listener is set after the second load, so it can only report the close made by the button.
  window->SetClosedListener([&] { closed = true; });
  Find<QPushButton>("cmdClose")->click();
  FlushDeletes();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window->IsLoaded());
  EXPECT_EQ(Ini("考勤月報表", "EndDateValue"), "30");
}

TEST_F(WindowView, ConfirmRunsTheDeliverablesHandler) {
  auto window = Open();
  int runs = 0;
  window->SetConfirmHandler([&](frame::frmTallysheet& w) {
    ++runs;
    w.SetStatusText("done");
  });
  Find<QPushButton>("CmdConfirm")->click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(window->StatusText(), "done");
}

// The close box while a report is being built: the window stays until the command has
// returned (it holds the progress bar and the status the command still writes), then unloads.
TEST_F(WindowView, CloseBoxDuringAnExportClosesTheWindowAfterIt) {
  auto window = Open();
  bool stillLoaded = false;
  window->SetConfirmHandler([&](frame::frmTallysheet& w) {
    // The close arrives while the button's click is still being handled. Destroying the view here
    // would take away the widgets the running command uses, so the state is read at once, before
    // the handler returns.
    w.View()->Widget()->close();
    stillLoaded = w.IsLoaded() && w.View() != nullptr;
    w.SetStatusText("done");
  });
  Find<QPushButton>("CmdConfirm")->click();
  FlushDeletes();
  EXPECT_TRUE(stillLoaded);
  EXPECT_FALSE(window->IsLoaded());
  // The status text belongs to the window object, which the test still holds, so it can be read
  // after the view is gone.
  EXPECT_EQ(window->StatusText(), "done");
  EXPECT_EQ(Ini("考勤月報表", "EndDateValue"), "31");  // the unload wrote the settings
}

TEST_F(WindowView, ProgressBarShowsWhatTheGeneratorDrives) {
  auto window = Open();
  auto* bar = Find<QProgressBar>("ProgressBar");
  QWidget* top = window->View()->Widget();
  EXPECT_FALSE(bar->isVisibleTo(top));
  frame::ProgressBar& progress = window->ProgressBar();
  // The range comes before the value because a value outside it is refused: with a maximum of 40,
  // 10 is taken and 41 throws.
  progress.SetRange(0, 40);
  progress.SetValue(10);
  progress.SetVisible(true);
  EXPECT_TRUE(bar->isVisibleTo(top));
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->value(), 10);
  EXPECT_THROW(progress.SetValue(41), Error);
  progress.SetVisible(false);
  EXPECT_FALSE(bar->isVisibleTo(top));
}

// Message and input boxes are Qt's: their standard buttons follow the interface's language.
TEST_F(WindowView, StandardButtonsSpeakTheInterfacesLanguage) {
  struct Case {
    int16_t language;
    const char* ok;
    const char* cancel;
    const char* yes;
    const char* no;
  };
  const Case cases[] = {{res::kTraditional, "確定", "取消", "是(Y)", "否(N)"},
                        {res::kSimplified, "确定", "取消", "是(Y)", "否(N)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    for (auto kind : {frame::DeliverableKind::Monthly, frame::DeliverableKind::Summary}) {
      kq = std::make_unique<frame::KQ>(NewModule(kind, c.language));
      Show(*kq, "AttenResult", D(2024, 5, 1));
      // The box is created after Show, once the window has set the interface's language, since Qt
      // translates the standard button texts when it makes the buttons.
      QMessageBox box;
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                             QMessageBox::No);
      // The mnemonic mark is removed before comparing, so "是(&Y)" is compared as "是(Y)".
      EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), QString::fromUtf8(c.ok));
      EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString::fromUtf8(c.cancel));
      EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8(c.yes));
      EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QString::fromUtf8(c.no));
      // The window is closed and its view destroyed before the next pass opens one in another
      // language or kind.
      kq->Module().Window()->Close();
      FlushDeletes();
    }
  }
}

// The status text and the progress bar never cover each other, and an empty second panel
// is not drawn as a stub.
TEST_F(WindowView, ProgressBarStandsBesideTheStatusText) {
  auto window = Open();
  QWidget* top = window->View()->Widget();
  auto* bar = Find<QProgressBar>("ProgressBar");
  auto* status = Find<QStatusBar>("StatusBar");
  auto* first = Find<QLabel>("Panel1");
  auto* second = Find<QLabel>("Panel2");
  top->show();
  EXPECT_FALSE(second->isVisibleTo(top));
  // A long text makes the label and the bar compete for the width of the status bar.
  window->SetStatusText("您已選取[1000]人的信息進行輸出，正在處理中……");
  window->ProgressBar().SetRange(0, 100);
  window->ProgressBar().SetVisible(true);
  window->ProgressBar().SetValue(37);
  // Layouts are normally recalculated by a posted event. Activating the layout here makes the
  // positions read below current.
  status->layout()->activate();
  ASSERT_TRUE(bar->isVisibleTo(top));
  // Both rectangles are mapped to the window's coordinates, as positions relative to different
  // parents could not be compared.
  const QRect barPlace(bar->mapTo(top, QPoint(0, 0)), bar->size());
  const QRect textPlace(first->mapTo(top, QPoint(0, 0)), first->size());
  EXPECT_FALSE(barPlace.intersects(textPlace)) << barPlace.x() << " " << textPlace.right();
  EXPECT_TRUE(top->rect().contains(barPlace));
  EXPECT_EQ(bar->value(), 37);

  window->StatusBar().SetPanelText(2, "第二欄");
  EXPECT_TRUE(second->isVisibleTo(top));
  status->layout()->activate();
  // A panel at least as wide as its size hint has room for its whole text.
  EXPECT_GE(second->width(), second->sizeHint().width());
}

// The summary window is 436 by 364 pixels, with a wage type list and a title box where the monthly
// one has date pickers. findChild is called directly here because Find would record a failure for
// the picker that must be absent.
TEST_F(WindowView, SummaryLayoutHasItsOwnControls) {
  kq = std::make_unique<frame::KQ>(NewModule(frame::DeliverableKind::Summary));
  Show(*kq, "SumTable", D(2024, 3, 1), "admin", "工資明細報表");
  QWidget* top = kq->Module().Window()->View()->Widget();
  EXPECT_EQ(top->size(), QSize(6540 / 15, 5460 / 15));
  EXPECT_FALSE(top->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_NE(top->findChild<QWidget*>("CmbWageType"), nullptr);
  EXPECT_NE(top->findChild<QWidget*>("TextTitle"), nullptr);
  EXPECT_EQ(top->findChild<QWidget*>("dtpBeginDate"), nullptr);
  EXPECT_EQ(top->findChild<QWidget*>("tvwGroup")->geometry(), QRect(13, 72, 200, 230));
  EXPECT_EQ(top->findChild<QWidget*>("CmbWageType")->geometry(), QRect(298, 16, 109, 23));
  EXPECT_EQ(top->findChild<QWidget*>("TextTitle")->geometry(), QRect(78, 44, 331, 22));
  EXPECT_EQ(top->findChild<QLineEdit*>("TextTitle")->maxLength(), 15);
  EXPECT_EQ(top->findChild<QWidget*>("CmdConfirm")->geometry(), QRect(258, 316, 66, 23));
  EXPECT_FALSE(top->findChild<QComboBox*>("CmbWageType")->isEditable());  // list only

  auto window = kq->Module().Window();
  auto& wage = window->ComboBox("CmbWageType");
  // Entry 0 is blank and entry 1 is 月薪. Entries are chosen by their text, so one that was not
  // added throws.
  wage.AddItem("");
  wage.AddItem("月薪");
  window->ChooseEntry("CmbWageType", "月薪");
  auto* combo = top->findChild<QComboBox*>("CmbWageType");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("月薪"));
  EXPECT_THROW(window->ChooseEntry("CmbWageType", "時薪"), Error);
  // Stands for the user picking the blank entry: the model has to follow to index 0 and an empty
  // text.
  emit combo->activated(0);
  EXPECT_EQ(wage.ListIndex(), 0);
  EXPECT_EQ(wage.Text(), "");
}

TEST_F(WindowView, SecondShowBringsTheSameWindowForward) {
  auto window = Open();
  QWidget* first = window->View()->Widget();
  // Another table and year are passed on purpose: if the window loaded again, the label would show
  // 2023.
  Show(*kq, "DimAttenResult", D(2023, 1, 1));
  EXPECT_EQ(window->View()->Widget(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(Find<QLabel>("TxtYear")->text(), "2024");  // no second load
}

// What a Qt message box showed, and the button pressed on it.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Queue this before opening the box. The call that opens it blocks in its own event loop, and the
// timer fires inside that loop, when the box is the active modal widget. The details are copied
// before the click, which closes the box. `seen` is held by reference and must outlive the timer.
void PressWhenShown(SeenBox& seen, QMessageBox::StandardButton press) {
  QTimer::singleShot(0, [&seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    box->button(press)->click();
  });
}

TEST(QtDialogs, MessageBoxesCarryButtonsIconAndTitle) {
  frame::QtDialogs dialogs;
  SeenBox seen;
  PressWhenShown(seen, QMessageBox::No);
  EXPECT_EQ(
      dialogs.MessageBox("輸入非法字符", frame::Buttons::YesNo, "提示信息", frame::Icon::Question),
      frame::Answer::No);
  EXPECT_EQ(seen.title, QString::fromUtf8("提示信息"));
  EXPECT_EQ(seen.text, QString::fromUtf8("輸入非法字符"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

  PressWhenShown(seen, QMessageBox::Cancel);
  EXPECT_EQ(
      dialogs.MessageBox("76:Path not found", frame::Buttons::OkCancel, "t", frame::Icon::Critical),
      frame::Answer::Cancel);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);

  PressWhenShown(seen, QMessageBox::Ok);
  EXPECT_EQ(dialogs.MessageBox("請選擇人員再進行輸出！", frame::Buttons::Ok, "",
                               frame::Icon::Information),
            frame::Answer::Ok);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.title, QCoreApplication::applicationName());  // no title of its own
}

TEST(QtDialogs, InputBoxGivesTheTextOrNothingWhenCancelled) {
  frame::QtDialogs dialogs;
  QString prompt;
  // As with the message boxes, the answer is queued first and given from inside the dialog's own
  // loop.
  QTimer::singleShot(0, [&prompt] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    prompt = box->labelText();
    EXPECT_EQ(box->textValue(), "0");  // the preset answer
    box->setTextValue("1");
    box->accept();
  });
  EXPECT_EQ(dialogs.InputBox("選擇\n0，a.xls", "選擇模版……", "0"), std::optional<std::string>("1"));
  EXPECT_EQ(prompt, QString::fromUtf8("選擇\n0，a.xls"));

  // Closing the box without accepting counts as cancelling and gives no value.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(dialogs.InputBox("p", "t", "0"), std::nullopt);

  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    // An empty text that is accepted comes back as an empty string, so callers can tell it from a
    // cancelled box.
    box->setTextValue("");
    box->accept();
  });
  EXPECT_EQ(dialogs.InputBox("p", "t", "0"), std::optional<std::string>(""));
}

}  // namespace
}  // namespace tally::testing

// The program has its own main because a QApplication must exist before the first widget is
// created and until the last test has ended.
int main(int argc, char** argv) {
  // Runs without a display unless the environment already names a platform. It has to be set
  // before the QApplication is constructed, which is when Qt picks its platform plug-in.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
