-- A small shop: the sample source that scripts/example migrates. scripts/example builds a SQLite file from
-- it (sqlite3 out/example/shop.db < examples/shop.sql) and runs the saved migration examples/shop.tessel.sql.
CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(30),
  vip BOOLEAN,
  joined TIMESTAMP
);
CREATE INDEX ix_customers_city ON customers (city);

CREATE TABLE products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(40) NOT NULL,
  price NUMERIC(10,2) NOT NULL,
  description TEXT
);
CREATE UNIQUE INDEX ux_products_name ON products (name);

CREATE TABLE orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL REFERENCES customers (id),
  ordered TIMESTAMP NOT NULL,
  note VARCHAR(100)
);

CREATE TABLE "order lines" (
  order_id INTEGER NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
  line INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES products (id),
  quantity SMALLINT NOT NULL,
  discount REAL,
  PRIMARY KEY (order_id, line)
);

INSERT INTO customers (name, city, vip, joined) VALUES
  ('Müller & Söhne', 'Zürich', 1, '2019-03-01 09:30:00'),
  ('O''Brien Traders', 'Cork', 0, '2020-11-15 14:05:00'),
  ('Nguyễn Foods', 'Hà Nội', 0, NULL),
  ('Acme', NULL, NULL, '2021-01-04 08:00:00');

INSERT INTO products (name, price, description) VALUES
  ('Coffee beans 1 kg', 18.90, 'Arabica, medium roast.'),
  ('Tea "Earl Grey"', 6.50, NULL),
  ('Cocoa', 4.25, 'Fair trade; 250 g.'),
  ('Mug', 9.99, NULL);

INSERT INTO orders (customer_id, ordered, note) VALUES
  (1, '2023-05-02 10:00:00', 'Deliver before noon'),
  (2, '2023-05-03 16:45:30', NULL),
  (1, '2023-06-10 11:11:11', 'Second order'),
  (4, '2023-07-01 09:00:00', NULL);

INSERT INTO "order lines" VALUES
  (1, 1, 1, 2, NULL),
  (1, 2, 4, 1, 0.1),
  (2, 1, 2, 10, 0.05),
  (3, 1, 3, 3, NULL),
  (3, 2, 1, 1, NULL),
  (4, 1, 4, 6, 0.15);
