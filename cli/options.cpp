/*
 * Keeps the command line's options as one constant table and renders that table as the --help
 * text. usageText() walks the rows from first to last: a row of plain text is copied through, and
 * an option's row becomes a padded head with its help beside it. Nothing is sorted or grouped on
 * the way, so a row's place in the table is its place in the output, and a heading has to stand
 * just before its options.
 */
#include "options.h"

namespace lexorn::cli {

namespace {
// Fills the longName slot of a text row. usageText() tells the two kinds of row apart by that null
// alone, so an option without a letter still needs a long name.
constexpr const char *kText = nullptr;
} // namespace

// A row sets either valueName or flag, not both: an option with a value leaves flag null, and a
// plain switch points flag at the CommandLine member it sets. Help of an option is written without
// indentation, since usageText() adds it; a text row must carry its own.
const Option kOptions[] = {
    {0, kText, nullptr, nullptr,
     "Usage: lexorn [OPTION]... [WORDFILE]... -o FILE...\n"
     "Build INI word files from word lists.\n"},
    {0, kText, nullptr, nullptr,
     "Input, loaded in the order given; with no WORDFILE, -e or -i, standard input:\n"
     "  WORDFILE              append every non-empty line of a word file;\n"
     "                        - reads standard input"},
    {'e', "entry", "TEXT", nullptr, "append TEXT as one entry, exactly as given"},
    {'i', "ini", "FILE", nullptr,
     "append the entries of an INI word file as -o writes\n"
     "it, such as an earlier output; FILE may be a pattern\n"
     "(w-*.ini), which the program expands; - reads\n"
     "standard input"},
    {0, kText, nullptr, nullptr, "\nTidying, after all input is loaded:"},
    {'s', "sort", nullptr, &CommandLine::sort, "put the entries in byte order"},
    {'u', "unique", nullptr, &CommandLine::unique,
     "drop repeated neighbours; with --sort, every repeat"},
    {'j', "threads", "N", nullptr,
     "sort, drop repeats and write on N threads (from 1;\n"
     "1: the program's own alone); by default as many as\n"
     "the processors the program may run on, up to 8"},
    {0, kText, nullptr, nullptr, "\nOutput, after tidying, in the order given:"},
    {'p', "prefix", "PREFIX", nullptr,
     "outputs that follow take only the entries that begin\n"
     "with PREFIX (case-sensitive; empty: every entry)"},
    {'P', "prefixes", "SET", nullptr,
     "each output that follows is written once for every\n"
     "prefix in SET, with {} in its name standing for the\n"
     "prefix: -P a-z -o words-{}.ini writes words-a.ini to\n"
     "words-z.ini.  SET is a comma-separated list of\n"
     "prefixes; X-Y is every single byte from X to Y"},
    {'o', "output", "FILE", nullptr,
     "write an INI word file of the entries selected;\n"
     "- writes the text to standard output; two outputs\n"
     "that are one file are refused"},
    {0, kText, nullptr, nullptr, "\nMessages, all on standard error:"},
    {'q', "quiet", nullptr, &CommandLine::quiet, "no line for each output written, only errors"},
    {'v', "verbose", nullptr, &CommandLine::verbose,
     "entries added by each input, removed by --unique and\n"
     "written to each output, and the seconds of each step"},
    {0, "keep-going", nullptr, &CommandLine::keepGoing,
     "write the outputs even when an input cannot be read"},
    {0, kText, nullptr, nullptr, ""},
    {0, "utf-8", nullptr, &CommandLine::utf8Values,
     "Windows: take the values of -e, -p and -P as UTF-8,\n"
     "for UTF-8 word lists, rather than in the ANSI code\n"
     "page; elsewhere values are always the bytes typed"},
    {0, kText, nullptr, nullptr, ""},
    {'h', "help", nullptr, &CommandLine::help, "show this help and exit"},
    {'V', "version", nullptr, &CommandLine::version, "show the version and exit"},
    {0, kText, nullptr, nullptr,
     "  --                    end of the options: every argument after it is a\n"
     "                        WORDFILE\n"
     "\n"
     "A long option may be shortened to any beginning that names only it\n"
     "(--verb for --verbose).\n"
     "\n"
     "When an input cannot be read, no output is written or touched, unless\n"
     "--keep-going is given.  An output for which no entry is selected is\n"
     "reported and left untouched.  On a terminal, a step that runs longer than a\n"
     "second shows its progress on standard error.\n"
     "Exit status: 0 when every input was read and every output written,\n"
     "1 when some could not be, 2 on a usage error."},
};

// Computed here because the header declares the array without a bound, so other files cannot take
// its size.
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// "  -e, --entry=TEXT", then the help from the 25th column, its further
// lines under its first.
std::string usageText() {
  constexpr std::size_t kHelpColumn = 24;
  std::string text;
  for (const Option &option : kOptions) {
    // The newline is added here, so a row whose help is "" comes out as one blank line.
    if (option.longName == nullptr) {
      text += std::string(option.help) + "\n";
      continue;
    }
    // The six blanks are as wide as "  -e, ", which keeps the long names in one column.
    std::string head = option.shortName != 0 ? std::string("  -") + option.shortName + ", "
                                             : std::string("      ");
    head += std::string("--") + option.longName;
    if (option.valueName != nullptr)
      head += std::string("=") + option.valueName;
    // "  -e, --entry=TEXT" is 18 characters and gets 6 blanks. A head of 24 or more would get a
    // single blank, so that it never runs into its help.
    head.resize(head.size() < kHelpColumn ? kHelpColumn : head.size() + 1, ' ');
    std::string help = option.help;
    // Each search resumes past the blanks just put in: a line feed at 5 puts them at 6 to 29, and
    // the next search starts at 30.
    for (std::size_t at = 0, lf; (lf = help.find('\n', at)) != std::string::npos;
         at = lf + 1 + kHelpColumn)
      help.insert(lf + 1, kHelpColumn, ' ');
    text += head + help + "\n";
  }
  return text;
}

} // namespace lexorn::cli
