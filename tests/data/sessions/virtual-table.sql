-- "frames" is a virtual table: its rows come from a module, not the file.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE VIRTUAL TABLE frames USING fts5(t_ms, bytes, status);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
