-- A stored frame of 1 MB.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
INSERT INTO frames VALUES (1768467600000, zeroblob(1000000), 'ok');
PRAGMA user_version = 1;
