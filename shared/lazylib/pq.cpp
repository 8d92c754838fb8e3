// The PostgreSQL client's functions the suite calls, each going to the library loaded at the
// first call. Each is written against the library's own declaration, so a signature that doesn't
// match it doesn't build.

#include <libpq-fe.h>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libpq.so.5";
}

#define TESSARY_PQ(ret, name, params, args)                                                 \
  extern "C" ret name params {                                                              \
    static auto* const real = tessary::lazylib::function<decltype(name)>(kLib, #name);      \
    return real args;                                                                       \
  }

TESSARY_PQ(void, PQclear, (PGresult * res), (res))
TESSARY_PQ(char*, PQcmdTuples, (PGresult * res), (res))
TESSARY_PQ(PQconninfoOption*, PQconndefaults, (void), ())
TESSARY_PQ(PGconn*, PQconnectdb, (const char* conninfo), (conninfo))
TESSARY_PQ(void, PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
TESSARY_PQ(PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))
TESSARY_PQ(int, PQconsumeInput, (PGconn * conn), (conn))
TESSARY_PQ(char*, PQencryptPasswordConn, (PGconn * conn, const char* passwd, const char* user, const char* algorithm),
           (conn, passwd, user, algorithm))
TESSARY_PQ(int, PQenterPipelineMode, (PGconn * conn), (conn))
TESSARY_PQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
TESSARY_PQ(char*, PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len))
TESSARY_PQ(char*, PQescapeLiteral, (PGconn * conn, const char* str, size_t len), (conn, str, len))
TESSARY_PQ(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
TESSARY_PQ(PGresult*, PQexecParams,
           (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
            const int* paramLengths, const int* paramFormats, int resultFormat),
           (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_PQ(PGresult*, PQexecPrepared,
           (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,
            const int* paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_PQ(int, PQexitPipelineMode, (PGconn * conn), (conn))
TESSARY_PQ(void, PQfinish, (PGconn * conn), (conn))
TESSARY_PQ(void, PQfreemem, (void* ptr), (ptr))
TESSARY_PQ(PGresult*, PQgetResult, (PGconn * conn), (conn))
TESSARY_PQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_PQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_PQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
TESSARY_PQ(int, PQisBusy, (PGconn * conn), (conn))
TESSARY_PQ(int, PQnfields, (const PGresult* res), (res))
TESSARY_PQ(int, PQntuples, (const PGresult* res), (res))
TESSARY_PQ(PGPing, PQping, (const char* conninfo), (conninfo))
TESSARY_PQ(PGpipelineStatus, PQpipelineStatus, (const PGconn* conn), (conn))
TESSARY_PQ(int, PQpipelineSync, (PGconn * conn), (conn))
TESSARY_PQ(PGresult*, PQprepare,
           (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
           (conn, stmtName, query, nParams, paramTypes))
TESSARY_PQ(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
TESSARY_PQ(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
TESSARY_PQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
TESSARY_PQ(char*, PQresultErrorMessage, (const PGresult* res), (res))
TESSARY_PQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
TESSARY_PQ(int, PQsendQueryPrepared,
           (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,
            const int* paramFormats, int resultFormat),
           (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
TESSARY_PQ(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg),
           (conn, proc, arg))
TESSARY_PQ(PQnoticeReceiver, PQsetNoticeReceiver, (PGconn * conn, PQnoticeReceiver proc, void* arg),
           (conn, proc, arg))
TESSARY_PQ(int, PQsslInUse, (PGconn * conn), (conn))
TESSARY_PQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
TESSARY_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
