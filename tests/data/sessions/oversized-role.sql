-- A stored report whose role is 1 MB of text.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
INSERT INTO reports VALUES (1768467600000, 1, 0, 1, printf('%.*c', 1000000, 'x'), 20, 3.3);
PRAGMA user_version = 1;
