/*
 * Carries out the admin tool's account commands. set reads a password, asked twice without echo on
 * a terminal or taken as one line from other input, and saves it with the user number through
 * app::Account::save. check loads the setting and reports its state. Every message here goes to
 * standard error through one shared stream. The exit status is 0 on success, 1 when nothing was
 * changed or the account is not usable, and 2 for a wrong command line, and arguments and input
 * lines are accepted only as strict UTF-8.
 */
#include "commands.h"

#include <QStringDecoder>
#include <QTextStream>
#include <app/Account.h>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace admin {

namespace {

QTextStream& err()
{
    // Built on first use and shared by every function here.
    static QTextStream s(stderr);
    return s;
}

// Filled before echo is turned off and read by the signal handler, which cannot be passed
// arguments.
termios g_savedTerminal;

void restoreTerminalAndQuit(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    // Restores echo before leaving, so an interrupt does not leave the terminal without echo; the
    // status is 128 plus the signal number, the usual shell convention, which gives 130 for
    // SIGINT.
    _exit(128 + signal);
}

// End means the read failed, as at the end of input; NotUtf8 means a line was read but its bytes
// did not decode.
enum class Input { Text, End, NotUtf8 };

// One line from standard input; with echo off when it is a terminal.
Input readLine(bool hidden, QString& text)
{
    termios quiet{};
    if (hidden) {
        tcgetattr(STDIN_FILENO, &g_savedTerminal);
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The handlers are installed before echo is turned off, so an interrupt at any point after
        // that restores the terminal.
        std::signal(SIGINT, restoreTerminalAndQuit);
        std::signal(SIGTERM, restoreTerminalAndQuit);
        // TCSAFLUSH also discards input typed before the prompt, so that input cannot become part
        // of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (hidden) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // The Enter that ended the hidden line was not echoed, so the newline is written here.
        err() << "\n";
        err().flush();
    }
    if (!got)
        return Input::End;
    // Drops a carriage return left by input with CRLF line ends; otherwise it would become part of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const auto decoded = fromUtf8(QByteArrayView(line.data(), qsizetype(line.size())));
    // The raw bytes are overwritten once they have been decoded, whether or not they were valid.
    std::fill(line.begin(), line.end(), '\0');
    if (!decoded)
        return Input::NotUtf8;
    text = *decoded;
    return Input::Text;
}

const char* const kNotUtf8 = "is not valid UTF-8 text (is the terminal set to another encoding?); "
                             "set the terminal to UTF-8 and try again; nothing was changed\n";

std::optional<QString> readPassword()
{
    const bool terminal = isatty(STDIN_FILENO);
    QString first;
    if (terminal) {
        err() << "Password: ";
        err().flush();
    }
    Input got = readLine(terminal, first);
    // Only a terminal is asked twice; from a pipe the single line is taken as it is.
    if (got == Input::Text && terminal) {
        err() << "Password again: ";
        err().flush();
        QString second;
        got = readLine(true, second);
        // If the second read failed, the comparison is skipped and the failure is reported below
        // through got.
        if (got == Input::Text && second != first) {
            err() << "the two passwords differ; nothing was changed\n";
            return std::nullopt;
        }
    }
    if (got == Input::NotUtf8)
        err() << "the password " << kNotUtf8;
    else if (got == Input::End)
        err() << "no password was given; nothing was changed\n";
    if (got != Input::Text)
        return std::nullopt;
    return first;
}

int setAccount(const QString& settingPath, const QString& userNumber)
{
    const auto password = readPassword();
    if (!password)
        return 1;
    // The callback runs while save waits for the lock file, so the user learns why nothing seems
    // to happen.
    const QString failure = app::Account::save(settingPath, userNumber, *password, [](const QString& lockPath) {
        err() << "waiting for the lock file " << lockPath << " (another quenlo-admin may be setting the account)...\n";
        err().flush();
    });
    if (!failure.isEmpty()) {
        err() << failure << "; nothing was changed\n";
        return 1;
    }
    err() << "teacher account set in " << settingPath << "\n";
    return 0;
}

int checkAccount(const QString& settingPath)
{
    const app::Account account = app::Account::load(settingPath);
    switch (account.state()) {
    case app::Account::State::Set:
        err() << "a teacher account is set in " << settingPath << "\n";
        return 0;
    case app::Account::State::Missing:
        err() << "no teacher account is set (" << settingPath << " is missing)\n";
        return 1;
    case app::Account::State::Unsafe:
        err() << app::Account::explain(*account.unsafeBecause()) << "; the program will not use it\n";
        return 1;
    case app::Account::State::Unreadable:
        // Unreadable leaves the switch and gets the message written after it.
        break;
    }
    err() << "the teacher account setting " << settingPath << " cannot be read; set it again\n";
    return 1;
}

} // namespace

std::optional<QString> fromUtf8(QByteArrayView bytes)
{
    // Stateless keeps no bytes between calls, so a sequence cut off at the end counts as an error
    // instead of waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QStringList> commandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        // Argument numbers in the message count from 1, the first argument after the program name,
        // which is skipped.
        const auto arg = fromUtf8(QByteArrayView(argv[i]));
        if (!arg) {
            err() << "argument " << i << " " << kNotUtf8;
            return std::nullopt;
        }
        args << *arg;
    }
    return args;
}

int accountCommand(const QStringList& args, const QString& settingPath)
{
    if (args.size() == 2 && args[0] == QLatin1String("set"))
        return setAccount(settingPath, args[1]);
    if (args.size() == 1 && args[0] == QLatin1String("check"))
        return checkAccount(settingPath);
    err() << "usage: quenlo-admin account set USER_NUMBER   (password from the terminal or standard input)\n"
             "       quenlo-admin account check\n";
    return 2;
}

} // namespace admin
