-- Times that run backwards, past the first and the last row's.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
INSERT INTO frames VALUES (1768467600000, x'02', 'ok'), (1768467605000, x'02', 'ok'),
                          (1768460000000, x'02', 'ok'), (1768467700000, x'02', 'ok'),
                          (1768467601000, x'02', 'ok');
