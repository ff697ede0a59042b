-- A title holding a non-breaking space and a line separator, as pasted from another program; the
-- check pastes the same value into the query builder and must find this one record.
UPDATE master SET auth = 'Lake' || char(160) || ' Superior' || char(8232) || 'North'
  WHERE ciid = (SELECT min(ciid) FROM master);
