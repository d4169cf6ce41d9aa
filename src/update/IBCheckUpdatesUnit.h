#pragma once

// The update check: fetch the update list, find this program's topic and tell whether it announces a build
// later than this one. Windows are the caller's: the check reports through events, in both modes.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/HttpFetch.h"
#include "update/IBUpdateUnit.h"

namespace tessel {

// The key of this program's topic in the update list, and the stamp of this build.
inline constexpr std::string_view kUpdateProductKey = "FERROX";
inline constexpr std::string_view kUpdateBuildStamp = "2002.06.28.13.35";

enum class UpdateCheckMode {
    Automatic,    // once per start, on a thread of its own: silent about everything but an update
    Interactive,  // on the user's click: failures are raised and the absence of an update is told
};

// The caller's side of a check. An empty event is not called. Both may be called from the checking thread.
struct UpdateCheckEvents {
    // An update is announced: the lines of the update window (see updateWindowLines).
    std::function<void(const std::vector<std::string>& lines)> onShowUpdate;
    // Interactive mode only: a plain message for the user ("No updates for FERROX.").
    std::function<void(const std::string& text)> onMessage;
};

// The address the build was configured with.
std::string defaultUpdateListAddress();
// Where check_here.txt is looked for, in order: the user's configuration folder ($XDG_CONFIG_HOME/tessel or
// ~/.config/tessel), then the program's folder.
std::vector<std::filesystem::path> updateListFolders();
// The first line of the first check_here.txt found in folders, trimmed of blanks and control characters;
// defaultAddress when there is none or that line is empty. An unreadable file fails naming it.
std::string updateListAddress(const std::vector<std::filesystem::path>& folders, const std::string& defaultAddress);
std::string GetUpdateListAddress();

// Fetches and parses the list at address into document. Fails with "Update HTTP Error\r\nStatus:<code>"
// on a refused status, and with the fetch's or the parser's error otherwise.
void LoadUpdateList(TIBUpdateDocument& document, const std::string& address, const FetchOptions& options = {});

// True when the topic exists and is dated strictly later than the build stamp.
bool announcesUpdate(const TIBUpdateTopic* topic, const UpdateStamp& buildStamp);
// The update window's text: "Update on <title> [<name>]", a blank line, "Last update: <date>", a blank line,
// then the topic's lines.
std::vector<std::string> updateWindowLines(const TIBUpdateTopic& topic);

// Runs one check. address empty: GetUpdateListAddress(). Interactive mode raises every failure; automatic
// mode drops them all.
void CheckForUpdates(UpdateCheckMode mode, std::string_view productKey, const UpdateStamp& buildStamp,
                     const UpdateCheckEvents& events, const std::string& address = {},
                     const FetchOptions& options = {});

}  // namespace tessel
