#pragma once
// Shared fixtures of the tests: temporary folders, environment, and the outside tools
// (xmllint, midicsv) that check what the program writes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/strings.h"

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable (or unsets it, with unset true) for the scope.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value, bool unset = false);
    ~ScopedEnv();

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

// A fresh HOME with a Desktop folder in it, for the scope.
class TempHome {
public:
    TempHome();
    std::string Desktop() const { return dir_.Path() + "/Desktop"; }
    std::string Home() const { return dir_.Path(); }
    // The output path with the given number.
    std::string OutputPath(int number) const;

private:
    TempDir dir_;
    ScopedEnv env_;
};

struct CommandResult {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// Runs a shell command and collects its output.
CommandResult RunCommand(const std::string& command);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Validates a score against the MusicXML 3.0 DTD and XML Schema with xmllint.
// Returns the empty text when both pass, else xmllint's output.
std::string ValidateScore(const std::string& scoreText);
std::string ValidateScore(const TStrings& lines);

// The MIDI file as midicsv reads it; fails the test when midicsv refuses it.
std::vector<std::string> MidiCsv(const std::string& path);
