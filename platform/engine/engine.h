#pragma once

// The whole engine in one include.
#include "compaction.h"
#include "connectstring.h"
#include "database.h"
#include "dbengine.h"
#include "engineerror.h"
#include "fieldtype.h"
#include "filelock.h"
#include "querydef.h"
#include "recordset.h"
#include "sqlquote.h"
#include "sqltranslator.h"
#include "statementlog.h"
#include "tabledef.h"
#include "workgroup.h"
#include "workspace.h"
