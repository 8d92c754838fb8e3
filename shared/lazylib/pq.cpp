// The PostgreSQL client's functions the suite calls, each going to the library loaded at the
// first call. Each is written against the library's own declaration, so a signature that doesn't
// match it doesn't build.

#include <libpq-fe.h>

#include "shared/lazylib/lazylib.h"

namespace {
// The soname goes to dlopen as it stands and is also the key of the handle symbol() keeps, so the
// calls below share one loaded client. It has to name a library that fits libpq-fe.h: the build
// compares signatures with the header alone, and the macro doesn't compare the header with the
// library found at run time. The library is loaded once, but each function is looked up by itself,
// so a client without, say, PQpipelineSync stops the program at the first call of that function
// and not before.
constexpr const char* kLib = "libpq.so.5";
}

// Pointers pass through unchanged, so what the library allocated goes back to the same library:
// results to PQclear, parsed options to PQconninfoFree, escaped strings to PQfreemem. The static
// in each function is set once even when threads make the first call together, and later calls go
// straight through the pointer. In a new entry the last list must repeat the parameter names in
// order: decltype checks the declaration and not this list, so PQgetvalue with tup_num and
// field_num swapped would still build, and read another cell.
TESSARY_LAZY_C(void, PQclear, (PGresult * res), (res))
TESSARY_LAZY_C(char*, PQcmdTuples, (PGresult * res), (res))
TESSARY_LAZY_C(PQconninfoOption*, PQconndefaults, (void), ())
TESSARY_LAZY_C(PGconn*, PQconnectdb, (const char* conninfo), (conninfo))
TESSARY_LAZY_C(void, PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
TESSARY_LAZY_C(PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))
TESSARY_LAZY_C(int, PQconsumeInput, (PGconn * conn), (conn))
TESSARY_LAZY_C(char*, PQencryptPasswordConn, (PGconn * conn, const char* passwd, const char* user, const char* algorithm),
           (conn, passwd, user, algorithm))
TESSARY_LAZY_C(int, PQenterPipelineMode, (PGconn * conn), (conn))
TESSARY_LAZY_C(char*, PQerrorMessage, (const PGconn* conn), (conn))
TESSARY_LAZY_C(char*, PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len))
TESSARY_LAZY_C(char*, PQescapeLiteral, (PGconn * conn, const char* str, size_t len), (conn, str, len))
TESSARY_LAZY_C(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
TESSARY_LAZY_C(PGresult*, PQexecParams,
           (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
            const int* paramLengths, const int* paramFormats, int resultFormat),
           (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_LAZY_C(PGresult*, PQexecPrepared,
           (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,
            const int* paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_LAZY_C(int, PQexitPipelineMode, (PGconn * conn), (conn))
TESSARY_LAZY_C(void, PQfinish, (PGconn * conn), (conn))
TESSARY_LAZY_C(void, PQfreemem, (void* ptr), (ptr))
TESSARY_LAZY_C(PGresult*, PQgetResult, (PGconn * conn), (conn))
TESSARY_LAZY_C(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_LAZY_C(int, PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_LAZY_C(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_LAZY_C(int, PQisBusy, (PGconn * conn), (conn))
TESSARY_LAZY_C(int, PQnfields, (const PGresult* res), (res))
TESSARY_LAZY_C(int, PQntuples, (const PGresult* res), (res))
TESSARY_LAZY_C(PGPing, PQping, (const char* conninfo), (conninfo))
TESSARY_LAZY_C(PGpipelineStatus, PQpipelineStatus, (const PGconn* conn), (conn))
TESSARY_LAZY_C(int, PQpipelineSync, (PGconn * conn), (conn))
TESSARY_LAZY_C(PGresult*, PQprepare,
           (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
           (conn, stmtName, query, nParams, paramTypes))
TESSARY_LAZY_C(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
TESSARY_LAZY_C(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
TESSARY_LAZY_C(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
TESSARY_LAZY_C(char*, PQresultErrorMessage, (const PGresult* res), (res))
TESSARY_LAZY_C(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
TESSARY_LAZY_C(int, PQsendQueryPrepared,
           (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,
            const int* paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_LAZY_C(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg),
           (conn, proc, arg))
TESSARY_LAZY_C(PQnoticeReceiver, PQsetNoticeReceiver, (PGconn * conn, PQnoticeReceiver proc, void* arg),
           (conn, proc, arg))
TESSARY_LAZY_C(int, PQsslInUse, (PGconn * conn), (conn))
TESSARY_LAZY_C(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
TESSARY_LAZY_C(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
