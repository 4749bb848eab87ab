// ShowA: the context it records, its late-bound forms and how it shows the window.

#include "automation/error.h"
#include "automation/registry.h"
#include "tests/frame/frame_fixture.h"

namespace tally::testing {
namespace {

using frame::DeliverableKind;

struct LeaversCase {
  DeliverableKind kind;
  std::string table;
  bool leavers;
};

class ShowAContext : public FrameTest {};

// Each row pairs a table name with the mode expected for it. In the monthly rows the whole name
// has to match, ignoring letter case, so "dimAttenResult2" stays off. In the summary rows a
// leading "dim" is enough, so the same name turns the mode on, while "di" is too short.
TEST_F(ShowAContext, LeaversRuleDiffersByDeliverable) {
  const LeaversCase cases[] = {
      {DeliverableKind::Monthly, "DimAttenResult", true},
      {DeliverableKind::Monthly, "dimattenresult", true},
      {DeliverableKind::Monthly, "dimAttenResult2", false},
      {DeliverableKind::Monthly, "AttenResult", false},
      {DeliverableKind::Monthly, "", false},
      {DeliverableKind::Summary, "dimAttenResult2", true},
      {DeliverableKind::Summary, "DIMSummary", true},
      {DeliverableKind::Summary, "di", false},
      {DeliverableKind::Summary, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // A new module per row keeps the context recorded for one table from satisfying the checks of
    // the next.
    frame::KQ kq(NewModule(c.kind));
    Show(kq, c.table, D(2024, 5, 17));
    const auto& context = kq.Module().Context();
    EXPECT_EQ(context.LeaversMode, c.leavers);
    // The personnel table follows from the leavers flag, whichever deliverable set it.
    EXPECT_EQ(context.PersonTable, c.leavers ? "DimissionInfo" : "Persinfo");
    EXPECT_EQ(context.ResultTable, c.table);  // as passed, in its own letter case
  }
}

// A given date keeps its time of day, here 10:30. The default is built from the year and month of
// today, with the day set to 1 and no time part.
TEST_F(ShowAContext, WorkingDateKeepsAGivenDateAndDefaultsToTheFirstOfThisMonth) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", MakeDateTime(2024, 5, 17, 10, 30, 0));
  EXPECT_EQ(kq.Module().Context().WorkingDate, MakeDateTime(2024, 5, 17, 10, 30, 0));

  const Date today = Today();
  const Date first = MakeDate(Year(today), Month(today), 1);
  Show(kq, "AttenResult", std::nullopt);
  EXPECT_EQ(kq.Module().Context().WorkingDate, first);
  Show(kq, "AttenResult", Date{0.0});  // the zero date counts as omitted
  EXPECT_EQ(kq.Module().Context().WorkingDate, first);
}

// ShowA takes user, title and caption by reference, so the test passes named strings and can look
// at them again after the call.
TEST_F(ShowAContext, RecordsTheHostsValuesAndTakesTheConnection) {
  frame::KQ kq(NewModule());
  std::string user = "hr01";
  std::string title = "考勤月報表";
  std::string caption = "whatever";
  kq.ShowA(user, title, "AttenResult", caption, D(2024, 5, 17), 3);
  const auto& context = kq.Module().Context();
  EXPECT_EQ(context.UserName, "hr01");
  EXPECT_EQ(context.HostTitle, "考勤月報表");
  EXPECT_EQ(context.LanguageType, 3);
  // This compares object identity: the context must hold the very connection that the test host's
  // ActiveCn hands out, not another one to the same data.
  EXPECT_EQ(context.Connection, database);
  // Nothing is written back.
  EXPECT_EQ(user, "hr01");
  EXPECT_EQ(caption, "whatever");
}

// Two separate modules give each call its own context and window, so neither result can come from
// the other call. The captions are the one difference between the two calls.
TEST_F(ShowAContext, CaptionChangesNothing) {
  frame::KQ a(NewModule());
  frame::KQ b(NewModule());
  std::string user = "u", title = "t", one = "", two = "任何文字";
  a.ShowA(user, title, "AttenResult", one, D(2024, 5, 17));
  b.ShowA(user, title, "AttenResult", two, D(2024, 5, 17));
  const auto& x = a.Module().Context();
  const auto& y = b.Module().Context();
  EXPECT_EQ(x.UserName, y.UserName);
  EXPECT_EQ(x.HostTitle, y.HostTitle);
  EXPECT_EQ(x.WorkingDate, y.WorkingDate);
  EXPECT_EQ(x.PersonTable, y.PersonTable);
  EXPECT_EQ(a.Module().Window()->State().items, b.Module().Window()->State().items);
}

// The argument order is user, title, table, caption, date, language. The first four are required;
// the four-argument call leaves out the date and the language.
TEST_F(ShowAContext, LateBoundByNameAndByDispatchId) {
  frame::KQ kq(NewModule());
  std::vector<Variant> four{Variant("u1"), Variant("t1"), Variant("DimAttenResult"), Variant("c")};
  kq.Invoke("showa", four);
  EXPECT_EQ(kq.Module().Context().UserName, "u1");
  EXPECT_TRUE(kq.Module().Context().LeaversMode);
  EXPECT_EQ(four[0], Variant("u1"));  // by-reference arguments are not written back

  std::vector<Variant> six{Variant("u2"), Variant("t2"),          Variant("AttenResult"),
                           Variant("c"),  Variant(D(2024, 2, 3)), Variant(int16_t{2})};
  kq.InvokeById(frame::KQ::kShowADispatchId, six);
  // The second call goes to the same KQ, so each value checked here must have replaced what the
  // call by name recorded, including the leavers flag going back to false.
  EXPECT_EQ(kq.Module().Context().UserName, "u2");
  EXPECT_EQ(kq.Module().Context().WorkingDate, D(2024, 2, 3));
  EXPECT_EQ(kq.Module().Context().LanguageType, 2);
  EXPECT_FALSE(kq.Module().Context().LeaversMode);

  std::vector<Variant> three{Variant("u"), Variant("t"), Variant("x")};
  try {
    kq.Invoke("ShowA", three);
    // FAIL returns from the test without throwing an Error, so the handler below cannot swallow
    // it.
    FAIL() << "three arguments accepted";
  } catch (const Error& error) {
    EXPECT_EQ(error.Number(), 450);
  }
  // The six arguments are the valid set from above, which leaves the unknown name or dispatch id
  // as the reason for the throw.
  EXPECT_THROW(kq.Invoke("ShowB", six), Error);
  EXPECT_THROW(kq.InvokeById(0x60030001, six), Error);
}

// The flag makes ActiveCn throw in the test host. The error must pass through ShowA to the caller,
// and the window must not be left loaded.
TEST_F(ShowAContext, NoConnectionFailsTheCallAndShowsNoWindow) {
  log->failDataBase = true;
  frame::KQ kq(NewModule());
  EXPECT_THROW(Show(kq, "AttenResult", D(2024, 5, 17)), Error);
  EXPECT_FALSE(kq.Module().Window()->IsLoaded());
}

TEST_F(ShowAContext, ClassModuleFailureAtLoadReachesTheHost) {
  // Removing this one factory leaves the database component in place, so a connection can still be
  // had and the failure comes from creating the class module.
  UnregisterFactory(hostkit::kClassModuleProgId);
  frame::KQ kq(NewModule());
  EXPECT_THROW(Show(kq, "AttenResult", D(2024, 5, 17)), Error);
  EXPECT_FALSE(kq.Module().Window()->IsLoaded());
}

// The node click fills the list, giving the window state that a second load would wipe out. The
// second call differs in table, date and user, so the test can tell the context, which must
// change, from the window, which must not.
TEST_F(ShowAContext, SecondCallOverwritesTheContextAndKeepsTheWindow) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(2024, 5, 17), "first");
  auto window = kq.Module().Window();
  window->ClickNode("Root.0");
  const auto before = window->State();
  ASSERT_FALSE(before.items.empty());

  Show(kq, "DimAttenResult", D(2023, 1, 9), "second");
  EXPECT_EQ(kq.Module().Window(), window);  // one window per deliverable
  EXPECT_EQ(kq.Module().Context().UserName, "second");
  EXPECT_EQ(kq.Module().Context().PersonTable, "DimissionInfo");
  const auto after = window->State();
  EXPECT_EQ(after.items, before.items);  // no second load
  // The year box still shows 2024 although the context now holds a date in 2023.
  EXPECT_EQ(after.yearText, before.yearText);
  EXPECT_EQ(after.begin, before.begin);
  EXPECT_EQ(log->initMainTreeCalls, 1);

  // Closed, the next call loads afresh from the new context.
  window->Close();
  // After closing, the load runs again: the year comes from the new date, the list is empty and
  // the tree is built a second time.
  Show(kq, "AttenResult", D(2023, 1, 9), "third");
  EXPECT_EQ(window->State().yearText, "2023");
  EXPECT_TRUE(window->State().items.empty());
  EXPECT_EQ(log->initMainTreeCalls, 2);
  // The node condition belongs to the window object and survives the closing.
  EXPECT_EQ(window->NodeCondition(), " Factory='一廠' ");
}

TEST_F(ShowAContext, HostDialogsAreTakenByProgId) {
  class HostDialogs : public frame::DialogsObject {
   public:
    frame::Answer MessageBox(const std::string&, frame::Buttons, const std::string&,
                             frame::Icon) override {
      return frame::Answer::Ok;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string& d) override {
      return d;
    }
  };
  auto host = std::make_shared<HostDialogs>();
  // The factory returns the same object on every request, so the pointer comparison below can
  // prove where the context's dialogs came from.
  RegisterFactory(frame::kDialogsProgId, [host] { return host; });
  auto& module = NewModule();
  // With no dialogs held in the context, the call has to obtain them through the registered
  // ProgID.
  module.Context().UserDialogs.reset();
  frame::KQ kq(module);
  Show(kq, "AttenResult", D(2024, 5, 17));
  // The cast yields the address of the Dialogs base within the host object, which is the pointer
  // type the context stores.
  EXPECT_EQ(module.Context().UserDialogs.get(), static_cast<frame::Dialogs*>(host.get()));
  UnregisterFactory(frame::kDialogsProgId);
}

}  // namespace
}  // namespace tally::testing
