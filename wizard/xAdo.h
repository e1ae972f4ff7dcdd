// Opening the wizard's database connection for the three database types
// MSSQL, MYSQL and ORACLE, and the connection strings it uses.
#pragma once
#include "platform/rtl/RtlString.h"

class TADOConnection;

// The connection strings of the database types. Values are taken as typed;
// one holding a character that would end or start an attribute is quoted,
// so it stays one value. A server that names its port (SplitServerPort), in
// either form, is passed in the form of its type: MySQL as the driver's
// PORT, SQL Server as "host,port", Oracle as "host:port".
String MssqlConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Database,
                             const String& Server);
String MysqlConnectionString(int Variant, bool UseSqlLogin, const String& User, const String& Password,
                             const String& Database, const String& Server);
String OracleConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Server);

// A server written with its port, "host:port" or "host,port" (an IPv6
// address with a port in brackets, "[::1]:3307"), taken apart: Host without
// the port, Port its digits. A server without a port, or with something
// after the separator that is no port (1 to 65535), is Host as written with
// an empty Port: the driver dials its standard port.
void SplitServerPort(const String& Server, String& Host, String& Port);

// Opens Connection for the database type DbType ("MSSQL", "MYSQL" or
// "ORACLE"), telling the user about missing names and failures. The outcome
// is the connection's Connected state; any other type leaves it closed.
// MYSQL starts with the given variant (0 or 1); when only variant 1
// answers, IniPath notes it as MySQLConncetionVariante=1.
void AdoConnect(TADOConnection* Connection, const String& IniPath, const String& DbType, bool UseSqlLogin,
                const String& User, const String& Password, const String& Database, const String& Server,
                int Variant);
