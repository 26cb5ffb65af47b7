#include "ArchiveRun.h"

#include "AtomicFile.h"
#include "Catalog.h"
#include "ExitStatus.h"
#include "ExtractAll.h"
#include "FileDescriptor.h"
#include "FirstCopies.h"
#include "Manifest.h"
#include "OutputFolder.h"
#include "Progress.h"
#include "RecordedPaths.h"
#include "Sha256.h"
#include "SwfError.h"
#include "SwfFile.h"
#include "ToolCall.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace swf {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

class Run {
public:
    // `claimed`: FOLDER/NAME of the pictures a resumed manifest records as
    // written, which a linked or nested name must not take again.
    Run(const ArchiveRequest& request, const ToolContext& context, int root, Progress& progress,
        Manifest* manifest, FirstCopies* copies, const SourceList& sources,
        std::unordered_set<std::string> claimed)
        : request_(request), context_(context), root_(root), progress_(progress),
          manifest_(manifest), copies_(copies), sources_(sources), named_(std::move(claimed)) {
        // The folders the run mirrors are named before it: a name given while
        // writing gives way to them.
        for (const std::vector<Source>* list : {&sources_.sources, &sources_.elsewhere}) {
            for (const Source& source : *list) {
                for (size_t slash = 0; slash != std::string::npos;) {
                    slash = source.folder.find('/', slash + 1);
                    folders_.insert(source.folder.substr(0, slash));
                }
            }
        }
    }

    // Decides the names the files that share a folder will give their
    // pictures while writing (after linked names, after the movies they lie
    // in), in the order of the whole run, before any is written: which file
    // keeps a name they meet at then depends neither on -J nor on the shard.
    // Each such file is read once more for it. A file that has changed by the
    // time it is extracted names what is new as it goes.
    void decideNames() {
        if (!request_.nameBySymbol && !request_.nested) {
            return;
        }
        std::map<std::string, std::vector<const Source*>> byFolder;
        for (const std::vector<Source>* list : {&sources_.sources, &sources_.elsewhere}) {
            for (const Source& source : *list) {
                byFolder[source.folder].push_back(&source);
            }
        }
        for (auto& [folder, group] : byFolder) {
            if (group.size() < 2) {
                continue; // no other file writes there
            }
            std::sort(group.begin(), group.end(),
                      [](const Source* a, const Source* b) { return a->order < b->order; });
            for (const Source* source : group) {
                // A file the resumed manifest records as done took its names already.
                if (manifest_ == nullptr || !manifest_->done(source->path, source->stamp)) {
                    decideNamesOf(*source);
                }
            }
        }
    }

    std::atomic<size_t> failed{0};
    std::atomic<bool> stopped{false};

    void failSource(const std::string& path, const std::optional<SourceStamp>& stamp, int pictures,
                    const std::string& why, std::string lines = {}) {
        ++failed;
        progress_.message(path, why);
        record(lines + sourceLine(path, stamp, pictures, why));
    }

    void extract(const Source& source) {
        // The stamp of when the walk found it: a file changed since is done again next time.
        const SourceStamp& stamp = source.stamp;
        if (manifest_ != nullptr && manifest_->done(source.path, stamp)) {
            progress_.fileDone(0, 0, false, true);
            return;
        }
        SourceWriter writer(*this, source);
        std::string failure;
        ExtractAllResult result;
        try {
            if (request_.nameBySymbol) {
                // The names come at the end of a file, after the pictures they name.
                writer.names = readLinkedNames(source.path, context_.limits());
            }
            result = extractAll(
                source.path,
                [&](const ImageInfo& image, std::span<const uint8_t> picture) {
                    writer.write(image, picture);
                },
                1, request_.nested, context_);
            for (const std::string& warning : result.warnings) {
                progress_.message(source.path, "warning: " + warning);
            }
            for (const std::string& why : result.failures) {
                failure += (failure.empty() ? "" : "; ") + why;
            }
        } catch (const SwfError& error) {
            failure = error.what();
        } catch (const std::bad_alloc&) {
            failure = "not enough memory";
        }
        std::string lines;
        uint64_t bytes = 0;
        for (PictureRecord& picture : writer.records) {
            if (manifest_ != nullptr) {
                if (picture.image.container.empty() && picture.image.tag != kDefineBinaryData) {
                    picture.names = result.names.of(picture.image.id);
                }
                lines += pictureLine(source.path, picture);
            }
            bytes += picture.bytes;
        }
        const int pictures = int(writer.records.size());
        if (failure.empty()) {
            record(lines + sourceLine(source.path, stamp, pictures, {}));
        } else {
            failSource(source.path, stamp, pictures, failure, lines);
        }
        progress_.fileDone(pictures, bytes, !failure.empty(), false);
    }

private:
    // Where a picture lies in its file: its id, whether it is a picture file
    // in a DefineBinaryData tag, and the movies around it.
    static std::string placeOf(const ImageInfo& image) {
        std::string place = std::to_string(image.id) + (image.tag == kDefineBinaryData ? "b" : "p");
        for (const uint16_t id : image.container) {
            place += '/';
            place += std::to_string(id);
        }
        return place;
    }

    // The name `image` of `source` takes while writing, claimed now if it
    // is one given while writing; as it is otherwise.
    std::string nameWhileWriting(const Source& source, const ImageInfo& image,
                                 const NamesById& names) {
        const std::string name = pictureName(source.base, image);
        if (!image.container.empty() || image.tag == kDefineBinaryData) {
            return claimNamed(source, name); // BASE_binID... may be another file's
        }
        if (!names.empty()) {
            const std::string named = pictureName(source.base, image, names.of(image.id));
            if (named != name) {
                return claimNamed(source, named);
            }
        }
        return name;
    }

    void decideNamesOf(const Source& source) {
        Catalog catalog;
        try {
            catalog = readCatalog(source.path, request_.nested, context_);
        } catch (const SwfError&) {
            return; // it fails when it is extracted
        } catch (const std::bad_alloc&) {
            return;
        }
        const NamesById none;
        const NamesById& names = request_.nameBySymbol ? catalog.names : none;
        std::map<std::string, std::string> decided;
        const auto decide = [&](const ImageInfo& image) {
            decided.emplace(placeOf(image), nameWhileWriting(source, image, names));
        };
        for (const ImageInfo& image : catalog.images) {
            decide(image);
        }
        const std::function<void(const std::vector<NestedEntry>&, const std::vector<uint16_t>&)>
            inside =
                [&](const std::vector<NestedEntry>& entries, const std::vector<uint16_t>& chain) {
                    for (const NestedEntry& entry : entries) {
                        if (!entry.movie) {
                            decide({entry.id, entry.kind, kDefineBinaryData, 0, 0, false,
                                    entry.bytes, chain});
                            continue;
                        }
                        for (const ImageInfo& image : entry.images) {
                            decide(image);
                        }
                        std::vector<uint16_t> deeper = chain;
                        deeper.push_back(entry.id);
                        inside(entry.nested, deeper);
                    }
                };
        inside(catalog.nested, {});
        std::lock_guard lock(namedMutex_);
        decided_.emplace(source.path, std::move(decided));
    }

    // The name decided before the run for `image` of `source`, if there is one.
    std::optional<std::string> decidedName(const Source& source, const ImageInfo& image) {
        std::lock_guard lock(namedMutex_);
        const auto file = decided_.find(source.path);
        if (file == decided_.end()) {
            return std::nullopt;
        }
        const auto found = file->second.find(placeOf(image));
        return found == file->second.end() ? std::nullopt : std::optional(found->second);
    }

    void record(const std::string& lines) {
        if (manifest_ == nullptr) {
            return;
        }
        try {
            manifest_->append(lines);
        } catch (const SwfError& error) {
            // Nothing may be written that the manifest does not record: stop.
            if (!stopped.exchange(true)) {
                ++failed;
                progress_.message(error.what());
            }
        }
    }

    // Writes one source's pictures (from the maker's thread) and keeps their records.
    class SourceWriter {
    public:
        SourceWriter(Run& run, const Source& source) : run_(run), source_(source) {}

        std::vector<PictureRecord> records;
        NamesById names; // that name the pictures

        void write(const ImageInfo& image, std::span<const uint8_t> picture) {
            const std::optional<std::string> decided = run_.decidedName(source_, image);
            const std::string name =
                decided ? *decided : run_.nameWhileWriting(source_, image, names);
            const Dedupe dedupe = run_.request_.dedupe;
            // The digest only where it is used: it costs a pass over the picture.
            const bool digest = dedupe != Dedupe::Off || run_.manifest_ != nullptr;
            PictureRecord record{image,
                                 run_.shown(source_.folder, name),
                                 {},
                                 picture.size(),
                                 digest ? Sha256::hex(picture) : std::string(),
                                 {}};
            const std::optional<FirstCopy> first =
                dedupe == Dedupe::Off ? std::nullopt
                                      : run_.copies_->claim(record.sha256, {source_.folder, name});
            if (first && dedupe == Dedupe::Skip) {
                record.output.clear();
                record.sameAs = run_.shown(first->folder, first->name);
            } else if (first && link(*first, name)) {
                record.sameAs = run_.shown(first->folder, first->name);
            } else {
                const std::span<const uint8_t> pieces[] = {picture};
                try {
                    writeFileAtomically(folder(), name, pieces, 0666);
                } catch (...) {
                    if (dedupe != Dedupe::Off && !first) {
                        run_.copies_->settle(record.sha256, false);
                    }
                    throw;
                }
                if (dedupe != Dedupe::Off && !first) {
                    run_.copies_->settle(record.sha256, true);
                }
            }
            std::lock_guard lock(mutex_);
            records.push_back(std::move(record));
        }

    private:
        int folder() {
            std::lock_guard lock(mutex_);
            if (!folder_.valid()) {
                folder_ = openBelow(run_.root_, source_.folder, true);
            }
            return folder_.get();
        }

        // Makes `name` a hard link to the first copy, replacing a file or a
        // link there; false when that cannot be done, or when a device, a FIFO
        // or a folder is there (the picture is then written, which writes into
        // the first two and refuses the last).
        bool link(const FirstCopy& first, const std::string& name) {
            try {
                const FileDescriptor from = openBelow(run_.root_, first.folder, false);
                const std::string temporary = temporaryNameFor(name);
                const int to = folder();
                struct stat there {};
                if (::fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
                    return false;
                }
                if (::linkat(from.get(), first.name.c_str(), to, temporary.c_str(), 0) != 0) {
                    return false;
                }
                const bool renamed = ::renameat(to, temporary.c_str(), to, name.c_str()) == 0;
                ::unlinkat(to, temporary.c_str(), 0); // left when both names were one file already
                return renamed;
            } catch (const SwfError&) {
                return false;
            }
        }

        Run& run_;
        const Source& source_;
        std::mutex mutex_;
        FileDescriptor folder_;
    };

    // A name for a picture named after its linked name, or after the movies
    // in DefineBinaryData tags it is found in: `wanted`, unless
    // another file's picture or a folder of the run has that name, then
    // "STEM (2).ext", "STEM (3).ext" and so on. The other names are given before the run; a linked
    // name can meet one of them, or another linked name, only in the same folder.
    std::string claimNamed(const Source& source, const std::string& wanted) {
        const std::string stem = wanted.substr(0, wanted.size() - 4);
        const std::string extension = wanted.substr(wanted.size() - 4);
        std::lock_guard lock(namedMutex_);
        std::string name = fitted(source.base, wanted);
        for (int n = 2;; ++n) {
            bool taken = named_.contains(joined(source.folder, name)) ||
                         folders_.contains(joined(source.folder, name));
            for (const std::string& base : pictureBases(name, false)) {
                taken = taken || (base != source.base &&
                                  sources_.pictureBases.contains(joined(source.folder, base)));
            }
            if (!taken) {
                break;
            }
            name = fitted(source.base, stem + " (" + std::to_string(n) + ")" + extension);
        }
        named_.insert(joined(source.folder, name));
        return name;
    }

    // `name` (which begins with `base`) within the longest file name, 255
    // bytes: the base is cut on a character boundary, so that what follows
    // it (the ids of the movies it lies in, a linked name, " (2)") stays whole.
    // As it is when the base alone cannot make room.
    static std::string fitted(const std::string& base, const std::string& name) {
        constexpr size_t kLongestFileName = 255;
        if (name.size() <= kLongestFileName || !name.starts_with(base) ||
            name.size() - kLongestFileName >= base.size()) {
            return name;
        }
        size_t keep = base.size() - (name.size() - kLongestFileName);
        while (keep > 0 && (uint8_t(base[keep]) & 0xc0) == 0x80) {
            --keep; // not inside a character
        }
        return base.substr(0, keep) + name.substr(base.size());
    }

    std::string shown(const std::string& folder, const std::string& name) const {
        return joined(request_.output, joined(folder, name));
    }

    const ArchiveRequest& request_;
    const ToolContext& context_;
    const int root_;
    Progress& progress_;
    Manifest* manifest_;
    FirstCopies* copies_; // with --dedupe
    const SourceList& sources_;
    std::mutex namedMutex_;
    std::unordered_set<std::string> named_;   // FOLDER/NAME of pictures named after a linked name
    std::unordered_set<std::string> folders_; // FOLDER of every folder the run mirrors
    // The names decided before the run: by source path, then by placeOf().
    std::map<std::string, std::map<std::string, std::string>> decided_;
};

// The processors this process may run on.
int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

int runArchive(const ArchiveRequest& request, const ToolContext& context, std::FILE* err,
               bool terminal) {
    const FileDescriptor root(::open(request.output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        swfextract_message(err, request.output.c_str(), std::strerror(errno));
        return SWFEXTRACT_EXIT_FAILED;
    }
    std::unique_ptr<FirstCopies> copies;
    if (request.dedupe != Dedupe::Off) {
        copies = std::make_unique<FirstCopies>(root.get());
    }
    // Resumed, the pictures already written count as they did in the run that
    // wrote them: as first copies, and as names taken (names given while
    // writing, after linked names or containers, are not known before).
    // The paths recorded are read as below DIR however DIR was written then.
    std::unordered_set<std::string> claimed;
    const bool namedWhileWriting = request.nameBySymbol || request.nested;
    RecordedPaths recordedPaths(root.get());
    const std::function<void(const RecordedPicture&)> recorded =
        [&](const RecordedPicture& picture) {
            if (copies) {
                if (const std::optional<std::string> below = recordedPaths.below(picture.path)) {
                    copies->addRecorded(picture.sha256, *below, picture.bytes);
                }
            }
            if (namedWhileWriting) {
                if (std::optional<std::string> below = recordedPaths.below(picture.output)) {
                    claimed.insert(std::move(*below));
                }
            }
        };
    std::unique_ptr<Manifest> manifest;
    if (request.manifest) {
        try {
            manifest = std::make_unique<Manifest>(*request.manifest, request.resume,
                                                  copies || namedWhileWriting ? recorded : nullptr,
                                                  context.limits());
        } catch (const SwfError& error) {
            swfextract_message(err, nullptr, error.what());
            return SWFEXTRACT_EXIT_FAILED;
        }
    }
    if (copies) {
        copies->recordedAll();
    }
    SourceSearch search = request.search;
    if (manifest) {
        search.skipFiles.push_back(manifest->identity());
    }
    struct stat rootInfo {};
    if (::fstat(root.get(), &rootInfo) == 0) {
        search.skipDevice = rootInfo.st_dev;
        search.skipInode = rootInfo.st_ino;
    }
    const SourceList list = findSources(request.paths, search);

    const size_t total = list.sources.size() + list.failed.size();
    Progress progress(err, terminal, total);
    Run run(request, context, root.get(), progress, manifest.get(), copies.get(), list,
            std::move(claimed));
    run.decideNames();
    for (const SourceProblem& warning : list.warnings) {
        progress.message(warning.path, "warning: " + warning.why);
    }
    for (const SourceProblem& problem : list.failed) {
        run.failSource(problem.path, std::nullopt, 0, problem.why);
        progress.fileDone(0, 0, true, false);
    }

    const int jobs =
        int(std::clamp<size_t>(size_t(request.jobs > 0 ? request.jobs : processorCount()), 1,
                               std::max<size_t>(1, list.sources.size())));
    // The names are given; only the order of the work is free. With several
    // files at once the largest go first, so that no large file is left to
    // run alone at the end.
    std::vector<const Source*> order;
    for (const Source& source : list.sources) {
        order.push_back(&source);
    }
    if (jobs > 1) {
        std::stable_sort(order.begin(), order.end(), [](const Source* a, const Source* b) {
            return a->stamp.size > b->stamp.size;
        });
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < order.size() && !run.stopped; i = next++) {
            run.extract(*order[i]);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < jobs; ++i) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    progress.finish();
    return run.failed > 0 ? SWFEXTRACT_EXIT_FAILED : SWFEXTRACT_EXIT_DONE;
}

} // namespace swf
