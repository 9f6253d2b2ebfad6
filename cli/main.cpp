// lexovo: the translator, voice and tones of Lexovo Toy for the terminal.
#include "LexovoVersion.h"
#include "ListenCommand.h"
#include "ModuleLoader.h"
#include "ProgramFacts.h"
#include "SoundCommands.h"
#include "SoundOptions.h"
#include "TextStreams.h"
#include "Translation.h"
#include "Utf8.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace lexovo;
using namespace lexovo::cli;

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;
const std::string kVersion = std::string("lexovo ") + version::kVersion;

// A failure that ends the command: its message goes to standard error as the window words it.
struct CommandFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

// The arguments joined by spaces as one line, or else standard input line by line.
void feedLines(const std::vector<std::string>& arguments, LetterCase letterCase, LineSink& sink,
               Output& out)
{
    LineReader reader(letterCase, sink);
    if (arguments.empty()) {
        reader.readAll(STDIN_FILENO, out);
        return;
    }
    reader.feed(joined(arguments));
    reader.endLine(); // given arguments make a line, even an empty one
}

int encode(const std::string& to, const std::vector<std::string>& text)
{
    Output out;
    if (to == "all") {
        AllFieldsEncoder encoder(out);
        feedLines(text, kTextField.letterCase, encoder, out);
    } else {
        const CodeField field = to == "nato"      ? CodeField::nato
                                : to == "western" ? CodeField::western
                                                  : CodeField::morse;
        FieldEncoder encoder(field, out);
        feedLines(text, kTextField.letterCase, encoder, out);
    }
    out.flush();
    return 0;
}

int decode(const std::string& from, const std::vector<std::string>& lines)
{
    Output out;
    // The phonetic fields hold lower case; the Morse field keeps what is written.
    const bool morse = from == "morse";
    LineDecoder decoder(morse ? LineDecoder::Code::morse : LineDecoder::Code::phonetic, out);
    feedLines(lines, morse ? kMorseField.letterCase : kNatoField.letterCase, decoder, out);
    out.flush();
    return 0;
}

// The line the arguments make, if there are any.
GivenLine givenLine(const std::vector<std::string>& arguments)
{
    return arguments.empty() ? std::nullopt : GivenLine(joined(arguments));
}

// Runs a command in one of the program's modules (sound, listening), loaded on first use; what
// it reports as failed becomes the command's failure.
template <typename Entry, typename Request>
int runInModule(const char* file, const char* name, const Request& request)
{
    Entry entry = nullptr;
    try {
        entry = reinterpret_cast<Entry>(moduleEntry(file, name));
    } catch (const std::runtime_error& error) {
        throw CommandFailure(error.what());
    }
    std::string error;
    const int status = entry(request, error);
    if (status != 0 && !error.empty())
        throw CommandFailure(error);
    return status;
}

int play(const std::vector<std::string>& morse, const std::optional<std::string>& text,
         const std::optional<std::string>& wavPath, const PracticeOptions& practice)
{
    PlayRequest request;
    request.wavPath = wavPath;
    request.wavRate = practice.wavRate;
    request.keyer = practice.keyer;
    if (text) {
        // The text is encoded as "Translate text" writes the Morse field.
        std::u16string text16;
        Utf8Decoder decoder(kTextField.letterCase);
        decoder.decode(*text, text16);
        decoder.finish(text16);
        std::u16string morse16;
        appendRendering(text16, CodeField::morse, morse16);
        request.morse.emplace();
        appendUtf8(morse16, *request.morse);
    } else {
        request.morse = givenLine(morse);
    }
    return runInModule<RunPlay>(kSoundModuleFile, kRunPlayName, request);
}

// The spoken word is shown in reverse video on a terminal that can show it, unless the user
// asks for plain output (https://no-color.org).
bool highlightSpokenWords()
{
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    return ::isatty(STDOUT_FILENO) == 1 && !(term && std::string_view(term) == "dumb") &&
           !(noColor && *noColor);
}

int say(const std::vector<std::string>& text, const SayOptions& options)
{
    SayRequest request;
    request.highlight = highlightSpokenWords();
    request.text = givenLine(text);
    request.rate = options.rate;
    request.wavPath = options.wavPath;
    return runInModule<RunSay>(kSoundModuleFile, kRunSayName, request);
}

// Reads Morse from a sound file through the listening module (libsndfile, FFTW), or from the
// microphone through the microphone module (Qt, the platform module).
int listen(const ListenRequest& request, bool fromMicrophone)
{
    if (fromMicrophone)
        return runInModule<RunListen>(kMicrophoneModuleFile, kRunMicrophoneName, request);
    return runInModule<RunListen>(kListenModuleFile, kRunListenName, request);
}

// Ctrl+C, SIGTERM and SIGHUP, held back from the program's first moments: listening to the
// microphone ends on them with what was heard and the newline however early they come, once its
// module (Qt, the sound server's client) has loaded and taken them over. Every other command gets
// them back as soon as it is known.
class HeldStopSignals {
public:
    HeldStopSignals()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, signal);
        pthread_sigmask(SIG_BLOCK, &signals, &m_before);
    }
    ~HeldStopSignals() { release(); }
    HeldStopSignals(const HeldStopSignals&) = delete;
    HeldStopSignals& operator=(const HeldStopSignals&) = delete;

    void release()
    {
        if (m_held)
            pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
        m_held = false;
    }

private:
    sigset_t m_before;
    bool m_held = true;
};

// Morse arguments start with "-" as often as not ("-.-", "---", "-..- -.-"), and need no "--"
// before them. For a command that reads Morse, every argument that is neither one of the
// command's options nor an option's value is moved, in order, behind a "--", where the parser
// takes it as the command's input and never as an option. What the parser must judge stays where
// it is: an unknown option ("--loud"), and everything after a "--" of the user's own.
bool looksLikeMorse(const std::string& argument)
{
    return argument.find_first_not_of(".-| ") == std::string::npos;
}

std::vector<std::string> morseBehindSeparator(const std::vector<const CLI::App*>& morseCommands,
                                              std::vector<std::string> arguments)
{
    // The command: the first argument that is no option (the program's own are all flags).
    const auto named = std::find_if(arguments.begin(), arguments.end(),
                                    [](const std::string& a) { return !a.starts_with('-'); });
    const auto command =
        std::find_if(morseCommands.begin(), morseCommands.end(), [&](const CLI::App* c) {
            return named != arguments.end() && c->get_name() == *named;
        });
    if (command == morseCommands.end() || std::find(arguments.begin(), named, "--") != named)
        return arguments;

    std::vector<std::string> kept(arguments.begin(), std::next(named));
    std::vector<std::string> input;
    auto at = std::next(named);
    for (; at != arguments.end() && *at != "--"; ++at) {
        const std::string& argument = *at;
        if (!argument.starts_with('-') || looksLikeMorse(argument)) {
            input.push_back(argument);
            continue;
        }
        kept.push_back(argument); // an option, or for the parser to refuse
        const CLI::Option* option =
            (*command)->get_option_no_throw(argument.substr(0, argument.find('=')));
        const bool takesValue =
            option && option->get_type_size_max() > 0 && argument.find('=') == std::string::npos;
        if (takesValue && std::next(at) != arguments.end())
            kept.push_back(*++at);
    }
    if (input.empty() && at == arguments.end())
        return kept;
    if (at != arguments.end())
        ++at; // the user's own "--"
    kept.push_back("--");
    kept.insert(kept.end(), input.begin(), input.end());
    kept.insert(kept.end(), at, arguments.end());
    return kept;
}

// Descriptors 0, 1 and 2 are where the program reads, writes and reports: one its parent left
// closed would be taken by the next file opened, which would then get what was meant for it.
void openStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            _exit(kFailureStatus);
    }
}

int failed(const std::string& message)
{
    std::cerr << "lexovo: " << withFullStop(message) << '\n';
    return kFailureStatus;
}

// Where parsing ends the program: with help or the version, on standard output and written as
// any other output is, or with a usage error.
int parseEnded(const CLI::App& app, const CLI::ParseError& error)
{
    std::ostringstream shown;
    const int status = app.exit(error, shown, std::cerr);
    try {
        Output out;
        out.write(shown.str());
        out.flush();
    } catch (const WriteError& failure) {
        return failed(failure.what());
    }
    return status == 0 ? 0 : kUsageStatus;
}

} // namespace

int main(int argc, char** argv)
{
    HeldStopSignals stopSignals;
    openStandardDescriptors();
    CLI::App app("Translate between English text, NATO phonetic, Western Union phonetic and "
                 "Morse code, speak it and play it as tones.",
                 "lexovo");
    app.set_version_flag("--version", kVersion, "Show the version and exit");
    app.require_subcommand(1);
    app.footer("Run 'lexovo COMMAND --help' for a command's options. See lexovo(1).\n");

    const auto addVersion = [](CLI::App* command) {
        command->set_version_flag("--version", kVersion, "Show the version and exit");
    };

    // encode
    std::string to = "all";
    std::vector<std::string> encodeText;
    CLI::App* encodeCommand = app.add_subcommand(
        "encode", "Text to NATO, Western Union or Morse, as \"Translate text\" writes them");
    addVersion(encodeCommand);
    encodeCommand->add_option("--to", to, "Which rendering: nato, western, morse or all (labelled)")
        ->check(CLI::IsMember({"nato", "western", "morse", "all"}))
        ->capture_default_str();
    encodeCommand->add_option("TEXT", encodeText,
                              "Text to encode, joined by spaces; without it, standard input line "
                              "by line");

    // decode
    std::string from;
    CLI::App* decodeCommand =
        app.add_subcommand("decode", "NATO, Western Union or Morse back to text, line by line");
    addVersion(decodeCommand);
    decodeCommand->add_option("--from", from, "The code of the input: nato, western or morse")
        ->check(CLI::IsMember({"nato", "western", "morse"}))
        ->required();
    std::vector<std::string> decodeLines;
    decodeCommand
        ->add_option("LINE", decodeLines,
                     "The input, joined by spaces; without it, standard input line by "
                     "line. Morse such as '-.-' needs no '--' before it")
        ->type_name("");

    // play
    std::string playText;
    std::string wavPath;
    CLI::App* playCommand = app.add_subcommand(
        "play", "Play a Morse line as the window's tones or at a speed (--wpm), or write it as a "
                "WAVE file");
    addVersion(playCommand);
    CLI::Option* textOption =
        playCommand->add_option("--text", playText, "Encode this text to Morse and play that");
    CLI::Option* wavOption = playCommand->add_option(
        "--wav", wavPath,
        "Write the sound to FILE (mono, 16-bit; see --rate), '-' for standard output");
    wavOption->type_name("FILE");
    const PracticeOptionSet practice = addPracticeOptions(*playCommand, *wavOption);
    std::vector<std::string> playMorse;
    playCommand
        ->add_option("MORSE", playMorse,
                     "The Morse line, joined by spaces; without it and without --text, "
                     "standard input line by line. '-.-' needs no '--' before it")
        ->type_name("");

    // say
    std::string sayFrom = "text";
    std::vector<std::string> sayText;
    CLI::App* sayCommand = app.add_subcommand(
        "say", "Speak text, NATO or Western Union words with the window's voice, or write the "
               "speech as a WAVE file");
    addVersion(sayCommand);
    sayCommand
        ->add_option("--from", sayFrom,
                     "The field the text stands in: text, nato or western (the voice speaks the "
                     "three alike)")
        ->check(CLI::IsMember({"text", "nato", "western"}))
        ->capture_default_str();
    const SayOptionSet sayOptions = addSayOptions(*sayCommand);
    sayCommand->add_option("TEXT", sayText,
                           "What to speak, joined by spaces; without it, standard input line by "
                           "line");

    // listen
    ListenRequest listenRequest;
    CLI::App* listenCommand = app.add_subcommand(
        "listen", "Read Morse from a sound file, or from the microphone until Ctrl+C, and print "
                  "the text as it is recognised");
    addVersion(listenCommand);
    listenCommand->add_flag(
        "--morse", listenRequest.morse,
        "Print the Morse line, as the Morse field writes it, instead of the text");
    listenCommand->add_flag("--verbose", listenRequest.verbose,
                            "Report the pitch and speed found on standard error");
    CLI::Option* listenFile = listenCommand->add_option(
        "FILE", listenRequest.path,
        "A sound file (WAV, FLAC, Ogg Vorbis or MP3), or - for standard input; "
        "without it, the desktop's default sound source (the microphone)");
    listenFile->type_name("");

    try {
        std::vector<std::string> arguments =
            morseBehindSeparator({decodeCommand, playCommand}, {argv + 1, argv + argc});
        std::reverse(arguments.begin(), arguments.end()); // the parser takes them last first
        app.parse(arguments);
        if (!(listenCommand->parsed() && listenFile->count() == 0))
            stopSignals.release();
        if (encodeCommand->parsed())
            return encode(to, encodeText);
        if (decodeCommand->parsed())
            return decode(from, decodeLines);
        if (playCommand->parsed()) {
            if (textOption->count() > 0 && !playMorse.empty())
                throw CLI::ValidationError("--text", "give either MORSE or --text, not both");
            return play(playMorse, textOption->count() > 0 ? std::optional(playText) : std::nullopt,
                        wavOption->count() > 0 ? std::optional(wavPath) : std::nullopt,
                        practice.given());
        }
        if (sayCommand->parsed())
            return say(sayText, sayOptions.given());
        if (listenCommand->parsed())
            return listen(listenRequest, listenFile->count() == 0);
    } catch (const CLI::ParseError& error) {
        return parseEnded(app, error);
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    return kUsageStatus;
}
