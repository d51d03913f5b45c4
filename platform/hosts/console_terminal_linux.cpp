// The console's terminal on Linux: isatty, termios (echo), tcflush (typed-ahead input).
#include "platform/hosts/console_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace platform {

// RestoreEcho copies the whole termios struct out of the token's saved array, so it must fit; the
// build fails otherwise.
static_assert(sizeof(termios) <= sizeof(EchoToken::saved));

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

EchoToken EchoOff(std::FILE* input) {
  EchoToken token;
  termios old{};
  const int fd = fileno(input);
  // A stream with no terminal behind it fails here and gets an unchanged token, so RestoreEcho
  // leaves it alone.
  if (tcgetattr(fd, &old) != 0) return token;
  termios quiet = old;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  tcsetattr(fd, TCSANOW, &quiet);
  // The settings from before echo went off are kept, so every other flag comes back as it was.
  std::memcpy(token.saved, &old, sizeof old);
  token.changed = true;
  return token;
}

void RestoreEcho(std::FILE* input, const EchoToken& token) {
  if (!token.changed) return;
  termios old{};
  std::memcpy(&old, token.saved, sizeof old);
  tcsetattr(fileno(input), TCSANOW, &old);
}

// TCIFLUSH drops only unread input; pending output stays.
void DropTypedAhead(std::FILE* input) { tcflush(fileno(input), TCIFLUSH); }

}  // namespace platform
