-- "frames" is a virtual table: its rows come from a module, not the file.
DROP TABLE frames;
CREATE VIRTUAL TABLE frames USING fts5(t_ms, bytes, status);
