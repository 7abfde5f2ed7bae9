// The permissions a page may be asked about, and the rules over their table.
#include "norva/guard/page_permissions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace norva::guard {
namespace {

// Checks the table of permissions a page can be asked about and the small rules around it. A name
// is first looked up for its entry; the other rules say which documents may ask, how several
// stored answers combine into one, and what a page's query about a permission is told. They are
// plain functions of their arguments, so the checks need no order.
constexpr const char* site = "http://127.0.0.1:47180";

TEST(PagePermissions, TheTable) {
  struct Case {
    const char* name;
    std::optional<PagePermission> entry;
  };
  // Lookup is case-sensitive, so "Camera" finds nothing. A storage-access name keeps the site
  // after its colon as part of the entry's name, and with nothing after the colon there is no
  // entry.
  const std::vector<Case> cases = {
      {"notifications", PagePermission{"notifications", true, true}},
      {"camera", PagePermission{"camera", true, true}},
      {"clipboard-read", PagePermission{"clipboard-read", true, true}},
      {"pointer-lock", PagePermission{"pointer-lock", true, false}},
      {"display-capture", PagePermission{"display-capture", false, false}},  // asked every time
      {"storage-access:cdn.example", PagePermission{"storage-access:cdn.example", true, false}},
      {"storage-access:", std::nullopt},
      {"midi", std::nullopt},
      {"Camera", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto entry = page_permission(c.name);
    // This must stop the test on a mismatch: the lines below dereference both optionals, and an
    // empty one there would be undefined behaviour.
    ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->name, c.entry->name) << c.name;
    EXPECT_EQ(entry->remembered, c.entry->remembered) << c.name;
    EXPECT_EQ(entry->queryable, c.entry->queryable) << c.name;
  }
}

TEST(PagePermissions, Rules) {
  const ProductSite product(site);
  EXPECT_TRUE(may_ask(product, "http://127.0.0.1:47180/tools?x#y"));
  EXPECT_FALSE(may_ask(product, "http://localhost:47180/"));
  EXPECT_FALSE(may_ask(product, "https://127.0.0.1:47180/")) << "another scheme";
  EXPECT_FALSE(may_ask(product, "about:blank"));
  EXPECT_FALSE(may_ask(product, ""));

  using S = Settled;
  const std::optional<bool> none, yes = true, no = false;
  const struct {
    std::vector<std::optional<bool>> answers;
    // One no refuses, even beside an unanswered entry. Otherwise one missing answer asks, and only
    // a list of yeses allows. An empty list asks, so having no answers never counts as consent.
    S settled;
  } settles[] = {
      {{none}, S::ask},       {{yes}, S::allow},       {{no}, S::refuse},      {{yes, none}, S::ask},
      {{yes, no}, S::refuse}, {{none, no}, S::refuse}, {{yes, yes}, S::allow}, {{}, S::ask},
  };
  for (const auto& c : settles) EXPECT_EQ(settle(c.answers), c.settled) << c.answers.size();

  // One yes in either place is enough, even beside a no; two missing answers do not allow.
  EXPECT_FALSE(device_info_allowed(none, none));
  EXPECT_TRUE(device_info_allowed(yes, none));
  EXPECT_TRUE(device_info_allowed(no, yes));
  EXPECT_FALSE(device_info_allowed(no, no));

  using P = PermissionState;
  EXPECT_EQ(query_state("notifications", true, none), P::prompt);
  EXPECT_EQ(query_state("notifications", true, yes), P::granted);
  EXPECT_EQ(query_state("geolocation", true, no), P::denied);
  EXPECT_EQ(query_state("camera", false, yes), P::denied) << "another site's document";
  EXPECT_EQ(query_state("pointer-lock", true, yes), std::nullopt) << "not queryable: the engine answers";
  EXPECT_EQ(query_state("midi", true, yes), std::nullopt);
}

}  // namespace
}  // namespace norva::guard
