/*
 * Checks two descriptor helpers against parameterised cases. ReadUpdateDescriptor reads a
 * sectioned Setup.lst from the test machine into the update fields of an InstallState.
 * ComposeUpdateTitle builds the wizard title from those fields and the package's app code. Each
 * suite names its instantiations after the case's name field, so a failure shows which case broke.
 */
#include "shell/descriptor.h"

#include <gtest/gtest.h>

#include "kit/test_machine.h"

namespace {

struct DescriptorCase {
  const char* name;
  std::string bytes;  // the file as the maker writes it (Windows-1252)
  // Expected UpdateProgram, UpdateVersion, UpdateRevision and UpdateDate after the read; "antes"
  // in program means the field was left untouched.
  std::string program, version, revision, date;
};

class ReadUpdateDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReadUpdateDescriptor, SectionsIntoFields) {
  const DescriptorCase& c = GetParam();
  testkit::TestMachine machine;
  // The reader gets only the path below, so this path and that one must match.
  machine.WriteFile("C:\\Instalador\\Setup.lst", c.bytes);
  InstallState state;
  state.UpdateProgram = "antes";  // a missing section leaves its field as it was
  shell::ReadUpdateDescriptor("C:\\Instalador\\Setup.lst", state);
  EXPECT_EQ(state.UpdateProgram, c.program);
  EXPECT_EQ(state.UpdateVersion, c.version);
  EXPECT_EQ(state.UpdateRevision, c.revision);
  EXPECT_EQ(state.UpdateDate, c.date);
}

// A marker line matches in any letter case but not with trailing blanks. The line after a marker
// is taken whole as its value, even when it looks like a marker. A later marker overwrites an
// earlier one, and lines after no marker are ignored. For example, "[VERSION]  " is no marker, so
// 999 is dropped and UpdateVersion keeps its empty default.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadUpdateDescriptor,
    ::testing::Values(
        DescriptorCase{"EightLines", "[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n",
                       "VIMO", "252", "3", "19/01/2025"},
        DescriptorCase{"LowerCaseMarkersAnyOrder", "[fecha version]\r\n01/02/2025\r\n[Revision]\r\n7\r\n[programa]\r\nAlbira\r\n",
                       "Albira", "", "7", "01/02/2025"},
        DescriptorCase{"MarkerWithTrailingBlanksIsNoMarker", "[VERSION]  \r\n999\r\n[REVISION]\r\n4\r\n", "antes", "", "4", ""},
        DescriptorCase{"ValueLineKeptWholeAndNeverAMarker", "[PROGRAMA]\r\n[VERSION]\r\n252\r\n[REVISION]\r\n  r 5 \r\n",
                       "[VERSION]", "", "  r 5 ", ""},
        DescriptorCase{"RepeatedMarkerOverwrites", "[VERSION]\r\n251\r\nnotas\r\n[VERSION]\r\n252\r\n", "antes", "252", "", ""},
        DescriptorCase{"Windows1252Text", "[PROGRAMA]\r\nGesti\xF3n \xC1lbum\r\n[FECHA VERSION]\r\n1\xBA de a\xF1o\r\n",
                       "Gestión Álbum", "", "", "1º de año"},
        DescriptorCase{"MarkerOnLastLineGivesEmptyValue", "[REVISION]\r\n3\r\n[REVISION]", "antes", "", "", ""},
        DescriptorCase{"LastLineWithoutLineBreak", "[VERSION]\r\n252", "antes", "252", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct TitleCase {
  const char* name;
  std::string app_code, version, revision;
  std::string title;
};

class ComposeUpdateTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ComposeUpdateTitle, FromDescriptorAndPackage) {
  const TitleCase& c = GetParam();
  InstallState state;
  // AppCode alone picks the title rule; UpdateProgram stays VIMO, so every title names VIMO
  // whatever the package.
  state.AppCode = c.app_code;
  state.UpdateProgram = "VIMO";
  state.UpdateVersion = c.version;
  state.UpdateRevision = c.revision;
  state.UpdateDate = "19/01/2025";
  EXPECT_EQ(shell::ComposeUpdateTitle(state), c.title);
}

// The version is written as its first, second and last character: "1234" gives v1.2.4, "7" gives
// v7..7 and "" gives v... OMAN drops the revision, joins three or four characters with dots and
// omits the version when there are two. Positions count characters, not bytes, so ñ is one.
INSTANTIATE_TEST_SUITE_P(
    Versions, ComposeUpdateTitle,
    ::testing::Values(TitleCase{"ThreeDigits", "VIMO", "252", "3", "INSTALACION VIMO v2.5.2 (3) del 19/01/2025"},
                      TitleCase{"FourDigitsUseFirstSecondLast", "VIMO", "1234", "3", "INSTALACION VIMO v1.2.4 (3) del 19/01/2025"},
                      TitleCase{"EmptyVersion", "ALBIRA", "", "", "INSTALACION VIMO v.. () del 19/01/2025"},
                      TitleCase{"OneCharacter", "VIMO", "7", "1", "INSTALACION VIMO v7..7 (1) del 19/01/2025"},
                      TitleCase{"OmanThreeDigits", "OMAN", "425", "3", "INSTALACION VIMO v4.2.5 del 19/01/2025"},
                      TitleCase{"OmanFourDigits", "OMAN", "4250", "3", "INSTALACION VIMO v4.2.5.0 del 19/01/2025"},
                      TitleCase{"OmanTwoDigits", "OMAN", "42", "3", "INSTALACION VIMO del 19/01/2025"},
                      TitleCase{"OtherPackageFourDigits", "ADO", "4250", "3", "INSTALACION VIMO v4.2.0 (3) del 19/01/2025"},
                      TitleCase{"CharactersNotBytes", "VIMO", "2ñ5", "3", "INSTALACION VIMO v2.ñ.5 (3) del 19/01/2025"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
