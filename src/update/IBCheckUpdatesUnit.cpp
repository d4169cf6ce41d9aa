#include "update/IBCheckUpdatesUnit.h"

#include <system_error>

#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"

namespace fs = std::filesystem;

namespace tessel {

namespace {

constexpr const char* kAddressFileName = "check_here.txt";

}  // namespace

std::string defaultUpdateListAddress() {
    return TESSEL_UPDATE_ADDRESS;
}

std::vector<fs::path> updateListFolders() {
    std::vector<fs::path> folders;
    if (fs::path config = userConfigFolder(); !config.empty()) {
        folders.push_back(config / "tessel");
    }
    folders.push_back(programFolder());
    return folders;
}

std::string updateListAddress(const std::vector<fs::path>& folders, const std::string& defaultAddress) {
    for (const auto& folder : folders) {
        const fs::path file = folder / kAddressFileName;
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            continue;
        }
        const auto lines = readLines(file);
        const std::string address = lines.empty() ? std::string() : trim(lines.front());
        return address.empty() ? trim(defaultAddress) : address;
    }
    return trim(defaultAddress);
}

std::string GetUpdateListAddress() {
    return updateListAddress(updateListFolders(), defaultUpdateListAddress());
}

void LoadUpdateList(TIBUpdateDocument& document, const std::string& address, const FetchOptions& options) {
    const auto lines = splitLines(FetchText(address, options));
    if (lines.empty()) {
        throw Exception(Format("The update list at %s is empty", addressWithScheme(address)), "EListError");
    }
    if (lines.front().starts_with("Status")) {
        throw Exception(Format("Update HTTP Error\r\n%s", lines.front()));
    }
    document.Parse(lines);
}

bool announcesUpdate(const TIBUpdateTopic* topic, const UpdateStamp& buildStamp) {
    return topic && topic->Date > buildStamp;
}

std::vector<std::string> updateWindowLines(const TIBUpdateTopic& topic) {
    std::vector<std::string> lines{Format("Update on %s [%s]", topic.Title, topic.Name), "",
                                   "Last update: " + topic.Date.shortDate(), ""};
    lines.insert(lines.end(), topic.Lines.begin(), topic.Lines.end());
    return lines;
}

void CheckForUpdates(UpdateCheckMode mode, std::string_view productKey, const UpdateStamp& buildStamp,
                     const UpdateCheckEvents& events, const std::string& address, const FetchOptions& options) {
    try {
        TIBUpdateDocument document;
        LoadUpdateList(document, address.empty() ? GetUpdateListAddress() : address, options);
        const TIBUpdateTopic* topic = document.FindTopic(productKey);
        if (announcesUpdate(topic, buildStamp)) {
            if (events.onShowUpdate) {
                events.onShowUpdate(updateWindowLines(*topic));
            }
        } else if (mode == UpdateCheckMode::Interactive && events.onMessage) {
            events.onMessage(Format("No updates for %s.", std::string(productKey)));
        }
    } catch (const std::exception&) {
        if (mode == UpdateCheckMode::Interactive) {
            throw;
        }
        // The automatic check runs unasked: offline, a missing list or a broken one is no news for the user.
    }
}

}  // namespace tessel
