// The X11 side of the SDL back end's keyboard: what SDL's key events leave
// out and the back end needs, read from X's own events (SDL's window-system
// events carry them).
//
// - Each key press as X reported it: whether X held Alt for it, and whether
//   the key is the layout's third-level shift (AltGr) rather than Alt.
// - Keys whose symbols change while the program runs. Typing tools and
//   on-screen keyboards give a spare key the symbol of each character they
//   type and take it away again right after the press. X tells every client
//   of such a change (MappingNotify) but not what the key held at a given
//   press: a client that reads the key map when it takes the press, later,
//   finds the next character's symbol there or none. A watcher on a
//   connection of its own reads the map as each change comes and numbers the
//   changes; the program counts the same changes in its own event stream, so
//   that a press is read with the symbols its key had when it was made. Where
//   the tool changed the key again before the watcher could read it, what it
//   had at the press is lost: the press writes nothing.
#pragma once
#include <cstdint>
#include <memory>

union SDL_Event;
struct SDL_Window;

namespace orv::detail {

// A key of the keypad as X reads it with NumLock off: the navigation key
// printed beneath its digit.
enum class TKeypadMove { NoMove, Home, Left, Up, Right, Down, PageUp, PageDown, End, Begin, Insert, Delete };

// A key press or release as X reported it.
struct TX11Key {
  bool press = false;
  unsigned keycode = 0;
  unsigned state = 0;       // X's modifier state before the key
  bool altHeld = false;     // X held Alt (Mod1) for it
  bool ctrlHeld = false;    // ... and Ctrl
  bool levelThree = false;  // the key is the layout's third-level shift (AltGr) or mode switch
  TKeypadMove keypadMove = TKeypadMove::NoMove;  // a keypad key that moves (NumLock off)
  bool counted = false;       // the program counts the key map's changes ...
  unsigned long changes = 0;  // ... and had seen these at it
};

// What CharacterOf gives for a press that writes nothing.
constexpr char32_t kX11NoText = 0xFFFFFFFF;

class TX11Keyboard {
 public:
  // Starts watching the key map of the X display AWindow is on; watches
  // nothing when that is not X11.
  explicit TX11Keyboard(SDL_Window* AWindow);
  ~TX11Keyboard();
  TX11Keyboard(const TX11Keyboard&) = delete;
  TX11Keyboard& operator=(const TX11Keyboard&) = delete;

  // Takes one of SDL's window-system events, in the order of the stream;
  // true, with AKey filled in, when it is a key press or release.
  bool Take(const SDL_Event& AEvent, TX11Key& AKey);

  // The character a press gave, read with the symbols its key had at the
  // press, for a key whose symbols changed while the program ran; 0 for any
  // other key (its text is what SDL reads); kX11NoText where that key's
  // symbol was no character, or is not known: the key changed again before
  // the watcher could read it (SDL, reading the map later, would find
  // another character's symbol there).
  char32_t CharacterOf(const TX11Key& AKey) const;

  // How many changes of the map the watcher has read so far (one for each
  // request that changed it).
  unsigned long ChangesRead() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The keyboard of the SDL back end's display once it shows a window, or
// nullptr (not on X11, or no window shown yet).
const TX11Keyboard* DisplayX11Keyboard();

}  // namespace orv::detail
