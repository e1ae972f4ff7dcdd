// Message texts of the database classes, in the German build. "Field not
// found" and "dataset closed" are the run-time library's own texts.
#pragma once
#include "platform/rtl/SysConst.h"

// The texts are format patterns and fixed messages for the errors of datasets and fields, held as
// inline UTF-16 constants so that the units including the header share one copy. A caller passes a
// pattern to Format with arguments in placeholder order, as TBlobDataStream does when it puts a
// field's display name into SBlobReadOnly. Changing the number, order or kind of placeholders
// therefore means changing the callers too.
inline constexpr char16_t SDataSetOpen[] = u"Operation bei geöffneter Datenmenge nicht ausführbar";
inline constexpr char16_t SNotEditing[] = u"Datenmenge befindet sich nicht im Editier- oder Einfügemodus";
inline constexpr char16_t SDataSetReadOnly[] = u"Eine schreibgeschützte Datenmenge kann nicht verändert werden";
inline constexpr char16_t SDataSetEmpty[] = u"Operation bei leerer Datenmenge nicht ausführbar";
inline constexpr char16_t SDataSetMissing[] = u"Eigenschaft DataSet fehlt";
inline constexpr char16_t SFieldReadOnly[] = u"Das Feld '%s' kann nicht verändert werden";
inline constexpr char16_t SFieldRequired[] = u"Das Feld '%s' muss einen Wert haben";
inline constexpr char16_t SFieldValueError[] = u"'%s' ist kein gültiger Wert für das Feld '%s'";
// Takes four texts in this order: the value, the field, the lower bound and the upper bound.
// Numbers have to be turned into text first, since the placeholders are all %s.
inline constexpr char16_t SFieldRangeError[] = u"%s ist kein gültiger Wert für das Feld '%s'. Der erlaubte Bereich ist %s bis %s";
inline constexpr char16_t SFieldTooLong[] = u"Der Wert ist zu lang für das Feld '%s' (höchstens %d Zeichen)";
inline constexpr char16_t SFieldTypeMismatch[] = u"Das Feld '%s' hat nicht den erwarteten Typ";
inline constexpr char16_t SDuplicateFieldName[] = u"Doppelter Feldname '%s'";
inline constexpr char16_t SRecordChanged[] =
    u"Der Datensatz in der Tabelle '%s' wurde inzwischen von einem anderen Benutzer geändert oder gelöscht; "
    u"nichts wurde gespeichert";
// The limit of 15 is part of the wording; the two arguments are the value and then the field.
inline constexpr char16_t SDecimalNotExact[] =
    u"Der Wert %s für das Feld '%s' hat mehr gültige Stellen, als die Datenbank genau speichern kann (höchstens 15)";
inline constexpr char16_t STableWithoutRowKey[] =
    u"Die Tabelle '%s' kann nur gelesen werden: sie ist eine Sicht oder hat keinen Zeilenschlüssel, "
    u"über den ein Datensatz gespeichert werden könnte";
inline constexpr char16_t SRecordNotFound[] = u"Datensatz nicht gefunden";
inline constexpr char16_t SInvalidBookmark[] = u"Ungültiges Lesezeichen";
inline constexpr char16_t SNoFieldDefs[] = u"Die Datenmenge hat keine Felddefinitionen";
inline constexpr char16_t SIndexNotFound[] = u"Der Index '%s' wurde nicht gefunden";
inline constexpr char16_t SFilterExprUnsupported[] = u"Diese Datenmenge kann den Filterausdruck '%s' nicht auswerten";
inline constexpr char16_t SBlobReadOnly[] = u"Das Blob-Feld '%s' ist nur zum Lesen geöffnet";
