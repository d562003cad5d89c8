// Runtime settings and the machine's folders as the installer finds them.
#include <gtest/gtest.h>

#include "kit/scoped_env.h"
#include "platform/environment.h"

namespace {

TEST(Environment, SettingsComeFromTheMachineOrTheBuild) {
  {
    // With both unset, the values come from the build: "wine" for WINE and nothing for the
    // interface setting.
    testkit::ScopedSetting wine("WINE", std::nullopt);
    testkit::ScopedSetting ui("INSTALAR_INTERFAZ", std::nullopt);
    EXPECT_EQ(platform::RuntimeSetting("WINE"), "wine");
    EXPECT_EQ(platform::RuntimeSetting("INSTALAR_INTERFAZ"), "");
  }
  testkit::ScopedSetting web("INSTALAR_SERVIDOR_WEB", "127.0.0.1:8080");
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_SERVIDOR_WEB"), "127.0.0.1:8080");
  {
    // A nested setting that unsets the variable hides the outer value only inside its scope;
    // leaving that scope brings the outer value back.
    testkit::ScopedSetting inner("INSTALAR_SERVIDOR_WEB", std::nullopt);
    EXPECT_NE(platform::RuntimeSetting("INSTALAR_SERVIDOR_WEB"), "127.0.0.1:8080");  // the build's
  }
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_SERVIDOR_WEB"), "127.0.0.1:8080");
  EXPECT_FALSE(platform::GetEnv("INSTALAR_VARIABLE_QUE_NO_EXISTE"));
  // An empty variable still exists, so GetEnv returns an empty string rather than no value.
  testkit::ScopedEnv empty("INSTALAR_VACIA", "");
  EXPECT_EQ(platform::GetEnv("INSTALAR_VACIA"), std::optional<std::string>(""));
}

TEST(Environment, TimeScaleIsAFactorOfZeroOrMore) {
  struct Case {
    std::optional<std::string> text;
    double scale;
  } cases[] = {
      {std::nullopt, 1}, {"", 1},   {"2", 2},    {"0.01", 0.01}, {"0", 0},
      {"-3", 1},         {"x", 1},  {"0.0", 0},  {"-0.5", 1},  {"2x", 1},   {"inf", 1},     {"nan", 1},
  };
  // Only a finite number of zero or more is taken as given; negative values, trailing text, inf
  // and nan all fall back to 1.
  for (const auto& k : cases) {
    testkit::ScopedSetting scale("INSTALAR_ESCALA_TIEMPO", k.text);
    EXPECT_DOUBLE_EQ(platform::TimeScale(), k.scale) << k.text.value_or("(unset)");
  }
}

}  // namespace
