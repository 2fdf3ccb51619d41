-- "frames" is a view of 100 MB values.
DROP TABLE frames;
CREATE VIEW frames AS
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
    SELECT i AS t_ms, zeroblob(100000000) AS bytes, 'ok' AS status FROM n;
