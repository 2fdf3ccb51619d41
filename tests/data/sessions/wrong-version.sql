-- A session of a format to come.
PRAGMA user_version = 2;
