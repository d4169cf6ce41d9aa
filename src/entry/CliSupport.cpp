#include "entry/CliSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Format.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "firebird/ServerName.h"
#include "secrets/CredentialStore.h"

namespace tessel::cli {

std::string describe(const std::string& kind, const std::string& message) {
    return kind == "Exception" ? message : message + " (" + kind + ")";
}

std::string describe(const std::exception& e) {
    return describe(FailureKindName(e), e.what());
}

namespace {

bool givenBeforeEnd(const std::vector<std::string>& args, std::initializer_list<std::string_view> names) {
    for (const auto& a : args) {
        if (a == "--") {
            return false;
        }
        for (std::string_view name : names) {
            if (a == name) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool asksForHelp(const std::vector<std::string>& args) {
    return givenBeforeEnd(args, {"-h", "--help"});
}

bool asksForJson(const std::vector<std::string>& args) {
    return givenBeforeEnd(args, {"--json"});
}

void writeFailureJson(std::ostream& out, const std::string& kind, const std::string& message, int exitStatus) {
    JsonWriter json(out);
    json.beginObject().key("status").value("failed").key("exitStatus").value(int64_t{exitStatus});
    json.key("error").beginObject().key("kind").value(kind).key("message").value(message).endObject();
    json.endObject();
    out << "\n";
    out.flush();
}

int reportFailure(std::ostream& out, std::ostream& err, std::string_view command, const std::exception& e,
                  int exitStatus, bool json) {
    const bool usage = dynamic_cast<const UsageError*>(&e) != nullptr;
    const std::string name = "tessel-cli " + std::string(command);
    err << name << ": " << terminalText(usage ? std::string(e.what()) : describe(e), true) << "\n";
    if (usage) {
        err << "Try \"" << name << " --help\".\n";
    }
    if (json) {
        writeFailureJson(out, FailureKindName(e), e.what(), exitStatus);
    }
    return exitStatus;
}

std::string withLoginHint(const std::string& text, const std::string& target, const std::string& user) {
    if (text.find("user name and password are not defined") == std::string::npos) {
        return text;
    }
    const std::string shownTarget = target.empty() ? "TARGET" : target;
    const std::string shownUser = user.empty() ? "USER" : user;
    return text +
           "\nThe server refused the user and password: store the password for this target with \"tessel-cli "
           "password --target " +
           shownTarget + " --user " + shownUser + "\", or give it with --password-stdin.";
}

std::string storedTargetName(const TConvertInfo& info, const std::string& name) {
    if (info.MapMethods.contains(mmUseQuoted)) {
        return name;
    }
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

void applySetOption(TConvertInfo& info, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw UsageError("--set takes KEY=VALUE, not \"" + assignment + "\"");
    }
    const std::string key = trim(std::string_view(assignment).substr(0, equals));
    std::string_view known;
    for (std::string_view k : SettingKeys()) {
        if (equalsIgnoreCase(k, key)) {
            known = k;
        }
    }
    if (known.empty()) {
        const std::string_view closest = ClosestSettingKey(key);
        throw UsageError(Format("--set: unknown setting \"%s\"%s", key,
                                closest.empty() ? std::string() : Format("; did you mean %s?", closest)));
    }
    if (known == "IBPassword") {
        throw UsageError(
            "--set IBPassword is refused: a password in the arguments is visible to every user of the machine; "
            "use \"tessel-cli password\" or --password-stdin");
    }
    try {
        ApplySettingLine(info, std::string(known) + "=" + assignment.substr(equals + 1));
    } catch (const ESettingsError& e) {
        throw UsageError("--set " + e.detail());
    }
}

std::string targetPath(const std::string& path) {
    if (path.empty() || firebird::isServerName(path)) {
        return path;
    }
    return std::filesystem::absolute(path).lexically_normal().string();
}

void loadScriptFile(TConvertInfo& info, const std::string& script, const std::vector<std::string>& sets,
                    bool passwordFromInput, std::istream& in) {
    if (script == "-") {
        TempFile copy;
        copy.fillFrom(in);
        try {
            info.LoadScriptFile(copy.path().string());
        } catch (const std::exception& e) {
            throw Exception(replaceAll(e.what(), copy.path().string(), "standard input"));
        }
    } else {
        info.LoadScriptFile(script);
    }
    const std::string loadedTarget = info.IBFileName;
    const std::string loadedUser = info.IBUserName;
    for (const auto& set : sets) {
        applySetOption(info, set);
    }
    if (!passwordFromInput && (info.IBFileName != loadedTarget || info.IBUserName != loadedUser)) {
        // The password the file led to belongs to the target it names; another target or user given for this
        // run has its own entry in the store, when one was stored.
        if (auto stored =
                secrets::CredentialStore::forCurrentUser().lookup(targetPath(info.IBFileName), info.IBUserName)) {
            info.IBPassword = *stored;
        }
    }
    if (passwordFromInput) {
        std::getline(in, info.IBPassword);
        if (!info.IBPassword.empty() && info.IBPassword.back() == '\r') {
            info.IBPassword.pop_back();
        }
    }
}

TempFile::TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-cli-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw Exception("Cannot make a temporary file in " + std::filesystem::temp_directory_path().string() + ": " +
                        std::strerror(errno));
    }
    ::close(fd);
    m_path = pattern;
}

TempFile::~TempFile() {
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

void TempFile::fillFrom(std::istream& in) {
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    if (!file) {
        throw Exception("Cannot keep standard input in " + m_path.string());
    }
}

void TempFile::copyTo(std::ostream& out) const {
    std::ifstream file(m_path, std::ios::binary);
    out << file.rdbuf();
    out.flush();
}

}  // namespace tessel::cli

namespace tessel::cli {

int jobsOption(const std::string& text) {
    try {
        return ParseParallelTables(text, "--jobs");
    } catch (const Exception& e) {
        throw UsageError(e.message());
    }
}

}  // namespace tessel::cli
