#include "entry/CliSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "convert/ScriptFile.h"
#include "core/Format.h"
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

bool Arguments::next() {
    if (m_next >= m_args.size()) {
        return false;
    }
    const std::string& arg = m_args[m_next++];
    const size_t equals = arg.find('=');
    m_hasInlineValue = arg.starts_with("--") && equals != std::string::npos;
    m_name = m_hasInlineValue ? arg.substr(0, equals) : arg;
    m_inlineValue = m_hasInlineValue ? arg.substr(equals + 1) : std::string();
    return true;
}

std::string Arguments::value() {
    if (m_hasInlineValue) {
        m_hasInlineValue = false;
        return m_inlineValue;
    }
    if (m_next >= m_args.size()) {
        throw UsageError(m_name + " needs a value");
    }
    return m_args[m_next++];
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
