/*
 * Runs the tool's command-line entry point inside this process, with memory streams in place of
 * standard output and error, and returns what those streams caught together with the status.
 */
#include "InProcessTool.h"

#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pictavon::test {

InProcessRun runWith(const QStringList& arguments, const swf::Limits& limits) {
    std::vector<std::string> words;
    for (const QString& a : arguments) {
        words.push_back(a.toStdString());
    }
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    InProcessRun run;
    run.status = swf::runCommandLine(words, out, err, limits);
    // open_memstream updates the buffer pointer and size only on flush or close, so both streams
    // are closed before their text is copied.
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return run;
}

} // namespace pictavon::test
