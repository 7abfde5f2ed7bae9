// Admission: one case per rule, on the decision alone.
#include "norva/core/admission.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace norva {
namespace {

class Named final : public Extension {
 public:
  explicit Named(const CommandList& list) : list_(list) {}
  const CommandList& commands() const override { return list_; }
  void handle(Invoke) override {}

 private:
  const CommandList& list_;
};

constexpr std::string_view echo_commands[] = {"say"};
constexpr std::string_view other_commands[] = {"run"};
constexpr CommandList echo{"echo", "echo", echo_commands, {}};
constexpr CommandList other{"other", "other", other_commands, {}};

Grant grant(std::vector<std::string> windows, std::vector<std::string> webviews = {},
            std::optional<std::string> remote = std::nullopt) {
  Grant g;
  g.windows = std::move(windows);
  g.webviews = std::move(webviews);
  if (remote) g.context = Grant::Remote{*remote};
  return g;
}

TEST(Admission, OneCasePerRule) {
  CapabilitySet set;
  for (const auto* name : {"plugin:echo|say", "plugin:echo|say|extra", "plugin:echo|shout", "plugin:echo",
                           "plugin:nosuch|x", "plugin:other|run"})
    set.allowed[name].push_back(grant({"main"}));
  set.allowed["plugin:echo|say"].push_back(grant({}, {"side-*"}));
  set.allowed["plugin:echo|say"].push_back(grant({"main"}, {}, "https://docs.example.org/*"));
  set.denied["plugin:other|run"].push_back(grant({"main"}));
  std::vector<std::unique_ptr<Extension>> extensions;
  extensions.push_back(std::make_unique<Named>(echo));
  extensions.push_back(std::make_unique<Named>(other));

  const Caller local_main{"main", "main", "norva://localhost/", true};
  const Caller remote_main{"main", "main", "https://pictavo.app/", false};
  struct Case {
    const char* rule;
    Caller caller;
    std::string name;
    Admission::Outcome outcome;
    std::string_view command;  // what the handler gets
    std::string refusal;
  };
  using A = Admission;
  const std::vector<Case> cases = {
      {"a granted extension command reaches its extension", local_main, "plugin:echo|say", A::admit_extension, "say",
       ""},
      {"the handler gets the command piece alone", local_main, "plugin:echo|say|extra", A::admit_extension, "say", ""},
      {"a remote caller needs a remote grant",
       remote_main,
       "plugin:echo|say",
       A::refuse_acl,
       {},
       "Command plugin:echo|say not allowed by ACL"},
      {"a remote grant matches the page's full URL",
       {"main", "main", "https://docs.example.org/a", false},
       "plugin:echo|say",
       A::admit_extension,
       "say",
       ""},
      {"another window is refused",
       {"other", "other", "norva://localhost/", true},
       "plugin:echo|say",
       A::refuse_acl,
       {},
       "Command plugin:echo|say not allowed by ACL"},
      {"labels are case-sensitive",
       {"Main", "Main", "norva://localhost/", true},
       "plugin:echo|say",
       A::refuse_acl,
       {},
       "Command plugin:echo|say not allowed by ACL"},
      {"a web view pattern admits in any window",
       {"other", "side-1", "norva://localhost/", true},
       "plugin:echo|say",
       A::admit_extension,
       "say",
       ""},
      {"the host's judgement of local counts, not the URL",
       {"main", "main", "norva://localhost/", false},
       "plugin:echo|say",
       A::refuse_acl,
       {},
       "Command plugin:echo|say not allowed by ACL"},
      {"a denial beats a grant",
       local_main,
       "plugin:other|run",
       A::refuse_acl,
       {},
       "Command plugin:other|run not allowed by ACL"},
      {"the grant is looked up before the extension",
       local_main,
       "plugin:nothere|x",
       A::refuse_acl,
       {},
       "Command plugin:nothere|x not allowed by ACL"},
      {"names are matched whole and case-sensitively",
       local_main,
       "plugin:ECHO|say",
       A::refuse_acl,
       {},
       "Command plugin:ECHO|say not allowed by ACL"},
      {"a granted call to a missing extension", local_main, "plugin:nosuch|x", A::no_extension, "x",
       "plugin nosuch not found"},
      {"a granted call to a missing command", local_main, "plugin:echo|shout", A::no_command, "shout",
       "Command shout not found"},
      {"no command piece at all", local_main, "plugin:echo", A::no_command, "", "Command  not found"},
      {"application commands skip the grants", remote_main, "open_external", A::admit_application, "open_external", ""},
      {"from any window", {"popup-1", "popup-1", "about:blank", false}, "ping", A::admit_application, "ping", ""},
  };
  for (const auto& c : cases) {
    const Admission a = admit(c.name, c.caller, set, extensions);
    EXPECT_EQ(a.outcome, c.outcome) << c.rule;
    if (a.outcome == A::admit_extension || a.outcome == A::admit_application) {
      EXPECT_EQ(a.command, c.command) << c.rule;
    } else {
      EXPECT_EQ(a.refusal(c.name), c.refusal) << c.rule;
    }
    if (a.outcome == A::admit_extension) {
      EXPECT_EQ(extensions[a.extension]->name(), "echo") << c.rule;
    }
  }
}

// With an application manifest the application's own commands need grants too.
TEST(Admission, AnApplicationManifestSubjectsAppCommandsToo) {
  CapabilitySet set;
  set.has_app_manifest = true;
  set.allowed["ping"].push_back(grant({"main"}));
  const std::vector<std::unique_ptr<Extension>> none;
  const Caller local_main{"main", "main", "norva://localhost/", true};
  EXPECT_EQ(admit("ping", local_main, set, none).outcome, Admission::admit_application);
  const Admission refused = admit("pong", local_main, set, none);
  EXPECT_EQ(refused.outcome, Admission::refuse_acl);
  EXPECT_EQ(refused.refusal("pong"), "Command pong not allowed by ACL");
}

}  // namespace
}  // namespace norva
