// Names of temporary result files that tell whose they are. A file is written
// beside its target under the hidden name
//
//     .<target name>.<program>.<process id>@<host>.<six characters>
//
// (the target name cut to at most 64 bytes, never inside a UTF-8 character),
// so that a later run can recognise a file that a killed process left behind
// and ask whether its owner still lives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Names the program in the temporary files this process makes from now on
// ("cellcycle-classify" unless set). Characters other than letters, digits,
// '-' and '_' become '-'; the name is cut to 32 bytes.
void set_temp_file_program(std::string_view name);

// The program name as it stands in temporary file names.
std::string temp_file_program();

// This machine's name as it stands in temporary file names: the host name with
// every character other than a letter, digit, '-' or '_' made '-', at most 32
// bytes ("host" when the system gives none).
const std::string& temp_file_host();

// The template for mkstemp() of a temporary file of `target_name` in `folder`
// (empty, or ending in '/'), owned by process `pid` of this program and host.
std::string temp_file_template(std::string_view folder, std::string_view target_name, long pid);

// Recognises the temporary files of one target made by this program on this
// host, for looking through a whole folder.
class TempFileNames {
  public:
    explicit TempFileNames(std::string_view target_name);
    // The owning process of the file named `file_name`, when it is one of
    // these temporary files; nothing otherwise.
    std::optional<long> owner(std::string_view file_name) const;

  private:
    std::string stem_;      // "." + target name + "." + program + "."
    std::string host_end_;  // "@" + host + "."
};

// The same for a single name.
std::optional<long> temp_file_owner(std::string_view file_name, std::string_view target_name);
