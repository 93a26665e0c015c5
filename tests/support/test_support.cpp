/*
 * Test helpers: TempDir and ScopedEnv undo their work in their destructors, and TempHome combines
 * them so HOME points at a fresh folder with a Desktop for its lifetime. RunCommand runs a shell
 * command and collects its output. ValidateScore and MidiCsv build on it: one writes the score to
 * a temporary file and runs xmllint against the MusicXML DTD and schema, the other splits
 * midicsv's output into rows.
 */
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "staffwright-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the buffer with the chosen name, so the path is copied only
    // after it succeeds.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back write rights that a test took away, so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // Errors are collected, not thrown, so the destructor never throws.
    fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value, bool unset)
    : name_(name) {
    const char* old = std::getenv(name.c_str());
    // hadOld_ separates an unset variable from an empty one, so the destructor restores exactly
    // the earlier state.
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    if (unset)
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// dir_ is declared before env_, so the folder exists before HOME is set to it.
TempHome::TempHome() : env_("HOME", dir_.Path()) { fs::create_directory(Desktop()); }

std::string TempHome::OutputPath(int number) const {
    // For example, number 2 gives <home>/Desktop/Staffwright.Clipboard-2.mid.
    return Desktop() + "/Staffwright.Clipboard-" + std::to_string(number) + ".mid";
}

CommandResult RunCommand(const std::string& command) {
    std::string full = command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    int status = ::pclose(pipe);
    // A command ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ValidateScore(const std::string& scoreText) {
    TempDir dir;
    std::string file = dir.Path() + "/score.xml";
    WriteFileBytes(file, scoreText);
    std::string schemaDir = STAFFWRIGHT_MUSICXML_DIR;
    std::string env = "XML_CATALOG_FILES='" + schemaDir + "/catalog.xml' ";
    CommandResult dtd = RunCommand(env + "xmllint --noout --valid --nonet '" + file + "'");
    CommandResult xsd = RunCommand(env + "xmllint --noout --nonet --schema '" + schemaDir +
                                   "/musicxml.xsd' '" + file + "'");
    std::string problems;
    // Both checks always run; the result is empty only when both exit with 0.
    if (dtd.exitCode != 0) problems += "DTD: " + dtd.output;
    if (xsd.exitCode != 0) problems += "XSD: " + xsd.output;
    return problems;
}

std::string ValidateScore(const TStrings& lines) { return ValidateScore(lines.Text() + "\n"); }

std::vector<std::string> MidiCsv(const std::string& path) {
    CommandResult result = RunCommand("midicsv '" + path + "'");
    // EXPECT rather than ASSERT, so the rows are still returned and the test continues.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> rows;
    std::istringstream in(result.output);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}
