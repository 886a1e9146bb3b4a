#pragma once
// What a death test's output must contain, written once as a POSIX extended expression. On
// Windows GoogleTest has only its simple expressions, without brackets and with a '.' that
// stops at a line end: there the expression is matched as ECMAScript, ".*" across lines.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#ifdef GTEST_USES_SIMPLE_RE
class DeathOutputMatcher : public testing::MatcherInterface<const std::string &> {
  public:
    explicit DeathOutputMatcher(const std::string &pattern) : text(pattern)
    {
        std::string across;
        for (size_t at = 0; at < pattern.size(); at++) {
            bool any = pattern.compare(at, 2, ".*") == 0 && (at == 0 || pattern[at - 1] != '\\');
            across += any ? "[\\s\\S]*" : pattern.substr(at, 1);
            at += any ? 1 : 0;
        }
        expression = std::regex(across);
    }
    bool MatchAndExplain(const std::string &output, testing::MatchResultListener *) const override
    {
        return std::regex_search(output, expression);
    }
    void DescribeTo(std::ostream *os) const override
    {
        *os << "contains regular expression \"" << text << "\"";
    }

  private:
    std::string text;
    std::regex expression;
};

inline testing::Matcher<const std::string &> DeathOutput(const std::string &pattern)
{
    return testing::MakeMatcher(new DeathOutputMatcher(pattern));
}
#else
inline std::string DeathOutput(const std::string &pattern)
{
    return pattern;
}
#endif
