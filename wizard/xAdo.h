// Opening the wizard's database connection for the three database types
// MSSQL, MYSQL and ORACLE, and the connection strings it uses.
#pragma once
#include "platform/rtl/RtlString.h"

class TADOConnection;

// The connection strings of the database types. Values are taken as typed;
// one holding a character that would end or start an attribute is quoted,
// so it stays one value.
String MssqlConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Database,
                             const String& Server);
String MysqlConnectionString(int Variant, bool UseSqlLogin, const String& User, const String& Password,
                             const String& Database, const String& Server);
String OracleConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Server);

// Opens Connection for the database type DbType ("MSSQL", "MYSQL" or
// "ORACLE"), telling the user about missing names and failures. The outcome
// is the connection's Connected state; any other type leaves it closed.
// MYSQL starts with the given variant (0 or 1); when only variant 1
// answers, IniPath notes it as MySQLConncetionVariante=1.
void AdoConnect(TADOConnection* Connection, const String& IniPath, const String& DbType, bool UseSqlLogin,
                const String& User, const String& Password, const String& Database, const String& Server,
                int Variant);
