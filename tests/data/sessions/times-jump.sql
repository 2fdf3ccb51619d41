-- A capture that pauses for 54 years between two frames.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
INSERT INTO frames VALUES (1000, x'02000102', 'ok'), (1700000001000, x'02000102', 'ok');
