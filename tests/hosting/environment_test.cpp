/*
 * Checks how Environment turns a ".env" file and the process's own variables into one table, and
 * how ParseBool and ParsePort read text. Each file case writes its bytes into a temporary
 * directory, hands that directory to Environment::Init and then asks Get or GetFirst for values.
 * The process environment and the table both outlive a test, so the order is fixed: set the
 * process variable, write the file, call Init, read. The UTF-16 and UTF-32 inputs are built byte
 * by byte, so they do not depend on the host's byte order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "hosting/environment.h"

namespace zoo::hosting {
namespace {

namespace fs = std::filesystem;

/// A directory with a ".env" of the given text (none when nullopt), removed afterwards.
class DotEnv {
  public:
    // The process id keeps test programs that run at once apart, and the counter keeps apart the
    // directories made within one program.
    explicit DotEnv(const std::optional<std::string>& text)
        : dir_(fs::temp_directory_path() /
               ("zoo-env-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        fs::create_directories(dir_);
        // An empty string still creates an empty file; nullopt creates none. The stream is a
        // temporary, so it is closed, and the file complete, before the constructor returns and
        // Init can read it.
        if (text) std::ofstream(dir_ / ".env", std::ios::binary) << *text;
    }
    ~DotEnv() { fs::remove_all(dir_); }
    const fs::path& dir() const { return dir_; }

  private:
    static inline int counter_ = 0;
    fs::path dir_;
};

/// The text's code units as bytes in the given order, after the byte-order mark U+FEFF.
template <typename Unit>
std::string Wide(std::basic_string_view<Unit> text, bool bigEndian) {
    std::string out;
    auto put = [&](uint32_t unit) {
        for (size_t i = 0; i < sizeof(Unit); ++i) {
            // For the mark 0xFEFF in 16-bit units, little-endian shifts by 0 then 8 and writes FF
            // FE; big-endian shifts by 8 then 0 and writes FE FF.
            const size_t shift = 8 * (bigEndian ? sizeof(Unit) - 1 - i : i);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    put(0xFEFF);
    // Units are copied without a check, so an unpaired surrogate reaches the file as it is. The
    // refusal test below needs that.
    for (Unit unit : text) put(static_cast<uint32_t>(unit));
    return out;
}
std::string Utf16(std::u16string_view text, bool bigEndian = false) {
    return Wide(text, bigEndian);
}
std::string Utf32(std::u32string_view text, bool bigEndian = false) {
    return Wide(text, bigEndian);
}

struct Case {
    const char* name;
    std::optional<std::string> processValue;  // ZOO_ENV_TEST in the process environment
    std::string file;
    std::string key;
    // nullopt means that the key must be absent; an empty string means that it is present with an
    // empty value.
    std::optional<std::string> expected;
};

class EnvironmentCases : public ::testing::TestWithParam<Case> {};

TEST_P(EnvironmentCases, ReadsWhatTheFileAndTheProcessSay) {
    const Case& c = GetParam();
    // The variable is unset explicitly because an earlier case may have left its own value in this
    // process.
    if (c.processValue) {
        ::setenv("ZOO_ENV_TEST", c.processValue->c_str(), 1);
    } else {
        ::unsetenv("ZOO_ENV_TEST");
    }
    DotEnv env(c.file);
    Environment::Init(env.dir());
    EXPECT_EQ(Environment::Get(c.key), c.expected);
}

// The lambda at the end makes each case's name part of its test's name, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, EnvironmentCases,
    ::testing::Values(
        Case{"FileWinsOverTheProcess", "from-process", "ZOO_ENV_TEST=from-file\n", "ZOO_ENV_TEST",
             "from-file"},
        Case{"ProcessValueWithoutFile", "from-process", "", "ZOO_ENV_TEST", "from-process"},
        Case{"LaterLineWins", std::nullopt, "A=1\nA=2\n", "A", "2"},
        Case{"BlanksAroundKeyAndValueAreTrimmed", std::nullopt, "  A  =  x y  \n", "A", "x y"},
        Case{"QuotesAreKept", std::nullopt, "LOCAL_TEST=\"true\"\n", "LOCAL_TEST", "\"true\""},
        Case{"SplitAtTheFirstEquals", std::nullopt, "A=b=c\n", "A", "b=c"},
        Case{"HashFirstIsAComment", std::nullopt, "#A=1\n", "#A", std::nullopt},
        Case{"BlanksBeforeHashAreNoComment", std::nullopt, "  #A=1\n", "#A", "1"},
        Case{"LineWithoutEqualsIsSkipped", std::nullopt, "JUSTTEXT\n", "JUSTTEXT", std::nullopt},
        Case{"EmptyValueIsStored", std::nullopt, "A=\n", "A", ""},
        Case{"EmptyKeyIsStored", std::nullopt, "=v\n", "", "v"},
        Case{"KeysDifferingInCaseAreTwo", std::nullopt, "a=lower\nA=upper\n", "a", "lower"},
        Case{"CarriageReturnsAreNotPartOfValues", std::nullopt, "A=1\r\nB=2\r\n", "A", "1"},
        Case{"ByteOrderMarkIsNotPartOfTheFirstKey", std::nullopt,
             "\xEF\xBB\xBF"
             "A=1\n",
             "A", "1"},
        Case{"NoExportKeyword", std::nullopt, "export A=1\n", "export A", "1"},
        // Another byte-order mark says how the file is encoded; values come out as UTF-8.
        Case{"Utf16LittleEndian", std::nullopt, Utf16(u"A=1\r\nKEY=x\u00e9\U0001F600\r\n"), "KEY",
             "x\u00e9\U0001F600"},
        Case{"Utf16BigEndian", std::nullopt, Utf16(u"A=1\nKEY=x\u00e9\n", true), "KEY", "x\u00e9"},
        Case{"Utf16FirstKeyHasNoMark", std::nullopt, Utf16(u"A=1\n"), "A", "1"},
        Case{"Utf32LittleEndian", std::nullopt, Utf32(U"A=\U0001F600\n"), "A", "\U0001F600"},
        Case{"Utf32BigEndian", std::nullopt, Utf32(U"A=1\n", true), "A", "1"}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(Environment, GroupRuleTakesTheFirstPresentNameAndEmptyMeansUnset) {
    DotEnv env(std::string("public_port=\nPUBLIC_PORT=9000\nIP_ADDRESS=10.0.0.5\n"));
    Environment::Init(env.dir());
    // "public_port" is present though empty, so the search stops there and gives nothing; it does
    // not go on to the 9000 of the second name.
    EXPECT_EQ(Environment::GetFirst({"public_port", "PUBLIC_PORT"}), std::nullopt);
    EXPECT_EQ(Environment::GetFirst({"ip-address", "IP_ADDRESS", "TUNNEL_HOSTNAME"}),
              std::optional<std::string>("10.0.0.5"));
    EXPECT_EQ(Environment::Get("absent", std::string("fallback")),
              std::optional<std::string>("fallback"));
}

TEST(Environment, InitTwiceGivesTheSameTable) {
    DotEnv env(std::string("A=1\n"));
    Environment::Init(env.dir());
    // A value set by hand must not survive the second Init, which shows that the table is built
    // anew rather than added to.
    Environment::SetEnvironmentVariable("EXTRA", "x");
    Environment::Init(env.dir());
    EXPECT_EQ(Environment::Get("EXTRA"), std::nullopt);
    EXPECT_EQ(Environment::Get("A"), std::optional<std::string>("1"));
}

TEST(Environment, UnreadableFileFailsAndKeepsTheProcessEnvironment) {
    ::setenv("ZOO_ENV_TEST", "kept", 1);
    DotEnv env(std::nullopt);
    fs::create_directories(env.dir() / ".env");  // a directory cannot be read as a file
    EXPECT_ANY_THROW(Environment::Init(env.dir()));
    EXPECT_EQ(Environment::Get("ZOO_ENV_TEST"), std::optional<std::string>("kept"));
}

TEST(Environment, FileNotValidInTheEncodingItsMarkNamesIsRefused) {
    ::setenv("ZOO_ENV_TEST", "kept", 1);
    // The first case keeps 7 bytes: two of the mark, two each for "A" and "=", and one of the two
    // for "1". The last holds 0x110000, one past the highest code point, U+10FFFF.
    const std::pair<std::string, const char*> cases[] = {
        {Utf16(u"A=1\n").substr(0, 7), "UTF-16LE"},                             // half a code unit
        {Utf16(std::u16string(u"A=") + char16_t(0xD800) + u"\n"), "UTF-16LE"},  // lone surrogate
        {Utf16(std::u16string(u"A=") + char16_t(0xDC00), true), "UTF-16BE"},
        {Utf32(std::u32string(U"A=") + char32_t(0x110000)), "UTF-32LE"},
    };
    for (const auto& [bytes, encoding] : cases) {
        SCOPED_TRACE(encoding);
        DotEnv env(bytes);
        try {
            Environment::Init(env.dir());
            // ADD_FAILURE records the failure without throwing, so the checks after the catch
            // still run.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(encoding), std::string::npos) << error.what();
        }
        EXPECT_EQ(Environment::Get("ZOO_ENV_TEST"), std::optional<std::string>("kept"));
        // Even the well-formed "A=" ahead of the bad unit must leave no entry behind.
        EXPECT_EQ(Environment::Get("A"), std::nullopt);
    }
}

TEST(Environment, BooleansParseInAnyCase) {
    EXPECT_EQ(ParseBool(" TRUE "), std::optional<bool>(true));
    EXPECT_EQ(ParseBool("False"), std::optional<bool>(false));
    // Quotes are kept when the file is read, so a line such as LOCAL_TEST="true" does not give a
    // boolean.
    EXPECT_EQ(ParseBool("\"true\""), std::nullopt);
    EXPECT_EQ(ParseBool("1"), std::nullopt);
}

TEST(Environment, PortsAreWholeDecimalNumbersUpTo65535) {
    // 65536 must be refused, not wrapped to 0 in the 16-bit result. Unlike ParseBool, a leading
    // blank is refused too.
    const std::pair<const char*, std::optional<uint16_t>> cases[] = {
        {"7777", 7777},        {"0", 0},
        {"65535", 65535},      {"65536", std::nullopt},
        {"", std::nullopt},    {"80a", std::nullopt},
        {" 80", std::nullopt}, {"-1", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ParsePort(text), port) << '"' << text << '"';
}

}  // namespace
}  // namespace zoo::hosting
