#pragma once
// What the real program's hooks print on stderr, picked out of a run's output.
#include <regex>
#include <string>
#include <vector>

// The "[present] frame hash" lines, one a presented picture.
inline std::vector<std::string> present_lines(const std::string &err)
{
    std::vector<std::string> lines;
    std::regex line(R"(\[present\] \d+ [0-9a-f]{16}\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) lines.push_back(it->str());
    return lines;
}

// The hashes a run printed before its restore at the frame. Under the sanitizers the
// coroutine stacks hold addresses of the run's own (stack frames kept on the heap), so
// runs are compared there without them.
inline std::string hashes_at(const std::string &err, int frame)
{
    std::smatch m;
    std::regex line("\\[savestate\\] pre-restore frame " + std::to_string(frame) +
                    " hashes: (globals=\\w+ hw_ram=\\w+) (coros=\\w+) (quon=\\w+ music=\\w+) (combined=\\w+)");
    if (!std::regex_search(err, m, line)) return "";
#ifdef SKV_SANITIZE
    return m[1].str() + " " + m[3].str();
#else
    return m[0].str();
#endif
}
