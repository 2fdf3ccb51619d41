-- "reports" is a view that counts for ever.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);
CREATE VIEW reports AS
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
    SELECT i AS t_ms, i AS address, 0 AS parent, 1 AS depth, 'router' AS role,
           20 AS temperature_c, 3.3 AS voltage_v FROM n;
CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);
PRAGMA user_version = 1;
