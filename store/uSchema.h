// The store's schema and the making of a new database file (done by the
// installation, never by the program).
#pragma once

#include "platform/Text.h"

// The tables users and results; the table order is the rowid order.
extern const char* const kStoreSchema;

// Creates the database file of the program folder (ending with "\") with
// the schema, encrypted with the password setting; creates the folder
// "database" when missing. Raises when the file exists already or cannot be
// made; a half-made file is removed again.
void CreateDatabaseFile(const AnsiString& programFolder);
