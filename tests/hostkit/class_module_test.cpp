// The components created by ProgID, early- and late-bound: the connection hand-out, the
// ini functions and the pattern count.
#include <gtest/gtest.h>

#include "automation/error.h"
#include "automation/registry.h"
#include "hostkit/components.h"
#include "tests/common/scratch_folder.h"
#include "tests/hostkit/sample_host.h"

namespace tally::hostkit {
namespace {

using testing::SampleHost;

TEST(DataBase, HandsOutTheHostConnection) {
  SampleHost& host = SampleHost::Get();
  auto component = CreateObjectAs<Cls_DataBase>(kDataBaseProgId);
  EXPECT_EQ(component->ActiveCn(), host.connection);
  std::vector<Variant> none;
  EXPECT_EQ(component->Invoke("activecn", none).ToObject(),
            std::static_pointer_cast<Object>(host.connection));
  std::vector<Variant> one = {Variant(1)};
  EXPECT_THROW(component->Invoke("ActiveCn", one), Error);
}

TEST(DataBase, WithoutConnectionIsAnError) {
  RegisterHostComponents(nullptr);
  try {
    CreateObjectAs<Cls_DataBase>(kDataBaseProgId)->ActiveCn();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kObjectRequired);
  }
  RegisterHostComponents(SampleHost::Get().connection);
}

TEST(ClassModule, CountsThePatternAsTheTreeDepth) {
  SampleHost::Get();
  auto module = CreateObjectAs<ClassModule>(kClassModuleProgId);
  struct Case {
    const char* text;
    const char* pattern;
    int32_t count;
  } cases[] = {
      {"Root", ".", 0},     {"Root.0", ".", 1}, {"Root.0.12", ".", 2}, {"Root.1.0.3", ".", 3},
      {"", ".", 0},         {"....", ".", 4},   {"aaaa", "aa", 2},     {"abc", "", 0},
      {"廠.部.組", ".", 2}, {"x", "xyz", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module->GetTimerInStr(c.text, c.pattern), c.count) << c.text << " " << c.pattern;
  }
  std::vector<Variant> args = {Variant("Root.0.1"), Variant(".")};
  EXPECT_EQ(module->Invoke("GetTimerInStr", args), Variant(int32_t{2}));
}

TEST(ClassModule, SettingsRoundTripLateBound) {
  SampleHost::Get();
  tally::testing::ScratchFolder folder;
  std::string path = (folder / "system/public.sys").string();
  auto module = CreateObject(kClassModuleProgId);
  for (auto [key, value] : {std::pair{"BeginDateFlag", "-1"},
                            {"EndDateFlag", "0"},
                            {"BeginDateValue", "26"},
                            {"EndDateValue", "25"}}) {
    std::vector<Variant> args = {Variant("考勤月報表"), Variant(key), Variant(value),
                                 Variant(path)};
    module->Invoke("WriteIniFile", args);
  }
  std::vector<Variant> read = {Variant("考勤月報表"), Variant("BeginDateValue"), Variant(path)};
  EXPECT_EQ(module->Invoke("GetIniString", read), Variant("26"));
  std::vector<Variant> other = {Variant("考勤月报表"), Variant("BeginDateValue"), Variant(path)};
  EXPECT_EQ(module->Invoke("GetIniString", other), Variant(""));
  std::vector<Variant> missingArgument = {Variant("S"), Variant("K")};
  try {
    module->Invoke("GetIniString", missingArgument);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 450);
  }
  std::vector<Variant> none;
  EXPECT_THROW(module->Invoke("NoSuchMember", none), Error);
}

}  // namespace
}  // namespace tally::hostkit
