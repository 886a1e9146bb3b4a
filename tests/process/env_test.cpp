// The environment read in UTF-8 on Windows, where the C runtime's getenv gives the ANSI code
// page and loses what it cannot hold.
#include "platform/plat_env.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

static const char k_name[] = "SKV_TEST_ENV_VALUE";

class Env : public testing::Test {
  protected:
    void TearDown() override
    {
        SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", nullptr);
    }
};

TEST_F(Env, AnUnsetVariableIsNullAndAnEmptyOneIsEmpty)
{
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", nullptr);
    EXPECT_EQ(Plat_EnvGet(k_name), nullptr);
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", L"");
    ASSERT_NE(Plat_EnvGet(k_name), nullptr);
    EXPECT_STREQ(Plat_EnvGet(k_name), "");
}

TEST_F(Env, APathOutsideTheAnsiCodePageComesInUtf8)
{
    // "C:\Jeux\Pâques ✓\set.zip" and a character outside the basic plane.
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", L"C:\\Jeux\\P\u00e2ques \u2713\\set\U0001F3AE.zip");
    EXPECT_STREQ(Plat_EnvGet(k_name), "C:\\Jeux\\P\xc3\xa2ques \xe2\x9c\x93\\set\xf0\x9f\x8e\xae.zip");
}

TEST_F(Env, AChangedValueIsReadAgainAndALongOneWhole)
{
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", L"first");
    EXPECT_STREQ(Plat_EnvGet(k_name), "first");
    std::wstring long_value(5000, L'x');
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", long_value.c_str());
    EXPECT_EQ(std::string(Plat_EnvGet(k_name)), std::string(5000, 'x'));
    SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", nullptr);
    EXPECT_EQ(Plat_EnvGet(k_name), nullptr);
}

// cmd's `set SKV_EEPROM=none && skv.exe` stores "none " (the blank before "&&" is kept), and
// a value is never a file name that begins or ends with one.
TEST_F(Env, TheBlanksAroundAValueAreDropped)
{
    struct Case {
        const wchar_t *set;
        const char *read;
    } cases[] = {
        {L"none ", "none"},
        {L"\t 4000 \t", "4000"},
        {L"C:\\My Sets\\a b.zip  ", "C:\\My Sets\\a b.zip"},
        {L" \t ", ""},
    };
    for (const Case &c : cases) {
        SetEnvironmentVariableW(L"SKV_TEST_ENV_VALUE", c.set);
        const char *read = Plat_EnvGet(k_name);
        ASSERT_NE(read, nullptr) << c.read;
        EXPECT_STREQ(read, c.read);
    }
}
