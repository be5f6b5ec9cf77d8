/*
 * Prints the name hash, a tab and the text for each argument, or for each line of standard input
 * when no argument is given.
 */
#include <iostream>
#include <string>
#include <vector>

#include "brv_hash.h"
#include "commands.h"
#include "xpac/hash_text.h"

namespace xpac {

namespace {

void PrintHash(const std::string& text)
{
    std::cout << brv::FormatHash(brv_hash(text.c_str())) << '\t' << text << '\n';
}

void HashStandardInput()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        // A line from a file with CRLF ends can keep its carriage return after getline; left in,
        // it would change the hash.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        PrintHash(line);
    }
}

}  // namespace

void AddHashCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("hash", "print the name hash of each TEXT, or of each line of standard input");
    auto texts = std::make_shared<std::vector<std::string>>();
    command->add_option("TEXT", *texts, "names to hash");
    command->callback([texts] {
        if (texts->empty())
            HashStandardInput();
        for (const std::string& text : *texts)
            PrintHash(text);
    });
}

}  // namespace xpac
