-- Times at the top end only.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
INSERT INTO frames VALUES (9223372036854775000, x'02', 'ok'), (9223372036854775807, x'02', 'ok');
