// Message texts of the platform's run-time library, in the German build.
// Routines that raise these fill the placeholders with Format; callers that
// must raise "the platform's error" use the same constants so that every
// message reads the same wherever it comes from.
#pragma once

// Conversions
inline constexpr char16_t SInvalidInteger[] = u"'%s' ist kein gültiger Integerwert";
// The quotes belong to the text, so the argument is the bare input: abc gives "'abc' ist kein
// gültiger Gleitkommawert".
inline constexpr char16_t SInvalidFloat[] = u"'%s' ist kein gültiger Gleitkommawert";
inline constexpr char16_t SInvalidBoolean[] = u"'%s' ist kein gültiger boolescher Wert";
inline constexpr char16_t SInvalidDate[] = u"'%s' ist kein gültiges Datum";
inline constexpr char16_t SInvalidTime[] = u"'%s' ist keine gültige Zeit";
inline constexpr char16_t SInvalidDateTime[] = u"'%s' ist kein gültiges Datum und Zeit";
// This text and the next have no placeholder and can be raised without arguments.
inline constexpr char16_t SDateEncodeError[] = u"Ungültiges Argument zum Codieren des Datums";
inline constexpr char16_t STimeEncodeError[] = u"Ungültiges Argument zum Codieren der Uhrzeit";
inline constexpr char16_t SInvalidFormat[] = u"Format '%s' ungültig oder nicht kompatibel mit Argument";
inline constexpr char16_t SArgumentMissing[] = u"Kein Argument für Format '%s'";
inline constexpr char16_t SInvalidPropertyValue[] = u"Ungültiger Eigenschaftswert";
// The slots are filled in order, first the source and then the target; swapped arguments would
// still read well but say the opposite.
inline constexpr char16_t SAssignError[] = u"%s kann nicht zu %s zugewiesen werden";

// Lists
inline constexpr char16_t SListIndexError[] = u"Listenindex überschreitet das Maximum (%d)";
// The %d takes a number, where the conversion texts above take a string.
inline constexpr char16_t SListCapacityError[] = u"Kapazität der Liste überschritten (%d)";
inline constexpr char16_t SListCountError[] = u"Zu viele Einträge in der Liste (%d)";
inline constexpr char16_t SDuplicateString[] = u"Stringliste erlaubt keine Duplikate";
inline constexpr char16_t SSortedListError[] = u"Operation bei sortierten Stringlisten nicht erlaubt";
// The English list error some libraries raise (trailing blank included).
inline constexpr char16_t SListIndexOutOfBounds[] = u"List index (%d) out of bounds ";
// Has no slot for the offending index, unlike SListIndexError.
inline constexpr char16_t SInvalidIndex[] = u"Ungültiger Index";

// Streams and files
inline constexpr char16_t SReadError[] = u"Stream-Lesefehler";
// TStream::WriteBuffer hands this to EWriteError unformatted, so a placeholder added here would
// appear literally in the message.
inline constexpr char16_t SWriteError[] = u"Stream-Schreibfehler";
// FileMessage in Streams.cpp replaces the first %s by the file name and may append a full stop and
// the system's text. The text must therefore keep its %s and end without punctuation.
inline constexpr char16_t SFCreateError[] = u"Datei %s kann nicht erstellt werden";
// TFileStream uses this for every mode other than fmCreate, under the same rules as the text
// above.
inline constexpr char16_t SFOpenError[] = u"Datei %s kann nicht geöffnet werden";
// The English file-stream texts some libraries raise.
inline constexpr char16_t SCannotCreateFile[] = u"Cannot create file %s";
// Has the same single slot for the name as SFOpenError, so either can be filled the same way.
inline constexpr char16_t SCannotOpenFile[] = u"Cannot open file %s";
inline constexpr char16_t SCantWriteResourceStreamError[] = u"In Ressourcen-Streams kann nicht geschrieben werden";
inline constexpr char16_t SResNotFound[] = u"Ressource %s wurde nicht gefunden";

// Operating system
inline constexpr char16_t SOSError[] = u"Systemfehler.  Code: %d.\r\n%s";
// Has no room for a code or system text, whereas SOSError needs the number first and then the
// text.
inline constexpr char16_t SUnkOSError[] = u"Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen";
inline constexpr char16_t SOperationAborted[] = u"Operation abgebrochen";

// Graphics and controls
inline constexpr char16_t SInvalidImageSize[] = u"Ungültige Bildgröße";
inline constexpr char16_t SInvalidBitmap[] = u"Bitmap ist ungültig";
inline constexpr char16_t SNoTimers[] = u"Nicht genügend Timer verfügbar";
inline constexpr char16_t SUnknown[] = u"(Unbekannt)";
inline constexpr char16_t SInsertError[] = u"Eintrag kann nicht eingefügt werden";
inline constexpr char16_t SRichEditLoadFail[] = u"Stream konnte nicht geladen werden";
// The text tells the user that ESC undoes the changes, which holds only where the control treats
// the key that way.
inline constexpr char16_t SMaskEditErr[] = u"Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig";
// The limit goes in as text, so the date must be formatted first: 31.12.2024 gives "Das Datum
// überschreitet das Maximum von 31.12.2024".
inline constexpr char16_t SDateTimeMax[] = u"Das Datum überschreitet das Maximum von %s";
inline constexpr char16_t SDateTimeMin[] = u"Das Datum unterschreitet das Minimum von %s";

// Data access
inline constexpr char16_t SFieldNotFound[] = u"Das Feld '%s' wurde nicht gefunden";
inline constexpr char16_t SDataSetClosed[] = u"Operation bei geschlossener Datenmenge nicht ausführbar";

// Arithmetic
inline constexpr char16_t SInvalidOp[] = u"Ungültige Gleitkommaoperation";
inline constexpr char16_t SCannotCreateDir[] = u"Verzeichnis kann nicht erstellt werden";
