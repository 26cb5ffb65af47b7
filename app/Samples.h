#pragma once

#include "GuardedProcedure.h"
#include "JobList.h"
#include "SettingsStore.h"

#include <functional>

#include <QString>

namespace pictavon {

// A light scrambling of a text with a key, over the text's UTF-8 bytes: each
// byte t with the key byte k becomes t + k, less 255 above 255. The result is
// one character per byte (codes 1 to 255); decoding undoes it.
QString KeyedEncode(const QString& text, const QString& key);
QString KeyedDecode(const QString& encoded, const QString& key);

inline QString sampleListKey() {
    return QStringLiteral("marigold");
}

// The samples folder beside the program.
QString samplesFolder(const QString& programFolder);

// Records which files the samples folder holds now (stored under "Snapshot").
void RecordSampleList(const QString& programFolder, SettingsStore& settings);

// Appends the recorded samples that still exist and are not listed yet, then
// offers to open the samples folder: on Yes it is shown through `openFolder`,
// and when that cannot show it, the user is told so.
void LoadSampleFiles(const QString& programFolder, SettingsStore& settings, JobList& jobs,
                     MessageSink& messages, const std::function<bool(const QString&)>& openFolder);

// The sample folder question.
QString openSamplesQuestion();

} // namespace pictavon
