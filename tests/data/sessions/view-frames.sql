-- "frames" is a view of 100 MB values.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE VIEW frames AS
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
    SELECT i AS t_ms, zeroblob(100000000) AS bytes, 'ok' AS status FROM n;
CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,
                     role TEXT, temperature_c INTEGER, voltage_v REAL);
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
