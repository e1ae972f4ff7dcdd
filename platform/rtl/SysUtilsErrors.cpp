// German texts of the error numbers the platform's system calls report.
#include "platform/rtl/SysUtilsErrors.h"

#include <cerrno>
#include <string>

namespace {

// Turns an errno value into a German sentence by a linear search of a constant table. Each
// TErrorText pairs a number with its text, and SysErrorMessage returns the text of the first
// match. A number without an entry still gets a message, built around the number itself. Errno is
// not read here: the caller passes the number in.
struct TErrorText {
  // Filled from the errno macros, because their numeric values belong to the platform; 0 is the
  // one entry given as a plain number.
  int Code;
  // Points to a string literal, which lives as long as the program, so an entry owns nothing and
  // the table can be constexpr.
  const char16_t* Text;
};

// Files and folders first, then processes and memory, then the network.
constexpr TErrorText kErrorTexts[] = {
    {0, u"Kein Fehler"},
    {ENOENT, u"Die Datei oder das Verzeichnis ist nicht vorhanden"},
    {EACCES, u"Zugriff verweigert"},
    {EPERM, u"Die Operation ist nicht erlaubt"},
    {EEXIST, u"Die Datei ist bereits vorhanden"},
    {EISDIR, u"Ist ein Verzeichnis"},
    {ENOTDIR, u"Ist kein Verzeichnis"},
    {ENOTEMPTY, u"Das Verzeichnis ist nicht leer"},
    {ENAMETOOLONG, u"Der Dateiname ist zu lang"},
    {ELOOP, u"Zu viele Ebenen symbolischer Verknüpfungen"},
    {EROFS, u"Das Dateisystem ist schreibgeschützt"},
    {ENOSPC, u"Auf dem Datenträger ist kein Speicherplatz mehr frei"},
    {EDQUOT, u"Das Speicherkontingent ist überschritten"},
    {EFBIG, u"Die Datei ist zu groß"},
    {EXDEV, u"Die Verknüpfung über Dateisystemgrenzen hinweg ist nicht möglich"},
    {EMLINK, u"Zu viele Verknüpfungen"},
    {ETXTBSY, u"Die Programmdatei wird gerade ausgeführt"},
    {EBUSY, u"Das Gerät oder die Ressource ist belegt"},
    {EIO, u"Ein- oder Ausgabefehler"},
    {ESPIPE, u"Ungültige Positionierung in der Datei"},
    {EBADF, u"Ungültiger Dateideskriptor"},
    {EMFILE, u"Zu viele offene Dateien"},
    {ENFILE, u"Zu viele offene Dateien im System"},
    {ENODEV, u"Das Gerät ist nicht vorhanden"},
    {ENXIO, u"Das Gerät oder die Adresse ist nicht vorhanden"},
    {ENOLCK, u"Keine Sperren verfügbar"},
    {ESTALE, u"Die Datei ist nicht mehr gültig (veraltetes Handle)"},
    {EINVAL, u"Ungültiges Argument"},
    {EILSEQ, u"Ungültige oder unvollständige Zeichenfolge"},
    {EOVERFLOW, u"Der Wert ist zu groß für den Datentyp"},
    {ERANGE, u"Das Ergebnis liegt außerhalb des Wertebereichs"},
    {ENOSYS, u"Die Funktion ist nicht implementiert"},
    {ENOTSUP, u"Die Operation wird nicht unterstützt"},
    {EINTR, u"Der Systemaufruf wurde unterbrochen"},
    {EAGAIN, u"Die Ressource ist zurzeit nicht verfügbar"},
    {ECANCELED, u"Der Vorgang wurde abgebrochen"},
    {EDEADLK, u"Eine Verklemmung der Ressource wurde vermieden"},
    {ENOEXEC, u"Die Datei ist kein ausführbares Programm"},
    {E2BIG, u"Die Argumentliste ist zu lang"},
    {ECHILD, u"Es gibt keinen Kindprozess"},
    {ESRCH, u"Der Prozess ist nicht vorhanden"},
    {ENOMEM, u"Nicht genügend Arbeitsspeicher"},
    {EFAULT, u"Ungültige Adresse"},
    {EPIPE, u"Die Verbindung zur Gegenstelle ist unterbrochen"},
    {ECONNREFUSED, u"Die Verbindung wurde abgelehnt"},
    {ECONNRESET, u"Die Verbindung wurde von der Gegenstelle zurückgesetzt"},
    {ECONNABORTED, u"Die Verbindung wurde abgebrochen"},
    {ETIMEDOUT, u"Zeitüberschreitung bei der Verbindung"},
    {ENOTCONN, u"Keine Verbindung zur Gegenstelle"},
    {EHOSTUNREACH, u"Der Zielrechner ist nicht erreichbar"},
    {EHOSTDOWN, u"Der Zielrechner ist nicht in Betrieb"},
    {ENETUNREACH, u"Das Netzwerk ist nicht erreichbar"},
    {ENETDOWN, u"Das Netzwerk ist nicht verfügbar"},
    {EADDRINUSE, u"Die Adresse wird bereits verwendet"},
    {EADDRNOTAVAIL, u"Die angeforderte Adresse ist nicht verfügbar"},
    {ENOBUFS, u"Kein Pufferspeicher verfügbar"},
    {EINPROGRESS, u"Der Vorgang ist noch im Gange"},
    {EALREADY, u"Der Vorgang ist bereits im Gange"},
};

}  // namespace

// Pass an errno value saved right after the failing call, since later library calls may overwrite
// errno.
String SysErrorMessage(int ErrorCode) {
  // The first match wins, so a second entry with the same number would never be reached. Aliases
  // need no entry: EWOULDBLOCK equals EAGAIN on Linux and gets its text.
  for (const TErrorText& entry : kErrorTexts)
    if (entry.Code == ErrorCode) return entry.Text;
  // std::to_string yields ASCII digits, with a minus sign where needed, which are valid UTF-8 for
  // the conversion. For -5 the result is "Unbekannter Systemfehler (Nummer -5)".
  return u"Unbekannter Systemfehler (Nummer " + Utf8ToString(std::to_string(ErrorCode)) + u")";
}
