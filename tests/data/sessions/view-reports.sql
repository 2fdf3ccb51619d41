-- "reports" is a view that counts for ever.
DROP TABLE reports;
CREATE VIEW reports AS
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)
    SELECT i AS t_ms, i AS address, 0 AS parent, 1 AS depth, 'router' AS role,
           20 AS temperature_c, 3.3 AS voltage_v FROM n;
