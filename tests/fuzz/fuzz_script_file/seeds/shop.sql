/* Tessel Wizard Script */
/* Generation moment: 2026-12-14 06:15:16 */
/* The following section allows the wizard to
 *  reload all the migration information later on.
 *  Do not modify by hand, unless you *know* what
 *  doing. */
/* WIZARD INFORMATION STARTS HERE
CreateGUIDDomain=False
CharSet=UTF8
DefaultValues=
DeleteExisting=True
IBFileName=out/example/shop.fdb
IBPassword=
IBUserName=SYSDBA
InterruptOnErrors=False
NameMap="id=id,name=name,city=city,vip=vip,joined=joined,price=price,description=description,customer_id=customer_id,ordered=ordered,note=note,order_id=order_id,line=line,product_id=product_id,quantity=quantity,discount=discount","id=id,name=name,city=city,vip=vip,joined=joined,price=price,description=description,customer_id=customer_id,ordered=ordered,note=note,order_id=order_id,line=line,product_id=product_id,quantity=quantity,discount=discount","customers=customers,products=products,orders=orders,""order lines=order_lines""","customers=customers,products=products,orders=orders,""order_lines=order lines"""
MapMethods=[mmUnderscores]
MigrateAutoNumber=True
OutputFileName=
OutputType=otIB
RestrictToTables=
Libraries=
SkipMetadata=False
SkipTriggers=False
SourceConnectionString=Provider=MSDASQL.1;Driver={SQLite3};Database=out/example/shop.db
UseDialect3=True
UseExisting=False
WIZARD INFORMATION STOPS HERE */

/* TABLE: customers */
CREATE TABLE customers (
  id INTEGER NOT NULL,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(30),
  vip CHAR(1),
  joined TIMESTAMP
)
;

/* TABLE: products */
CREATE TABLE products (
  id INTEGER NOT NULL,
  name VARCHAR(40) NOT NULL,
  price NUMERIC(10, 2) NOT NULL,
  description BLOB SUB_TYPE TEXT
)
;

/* TABLE: orders */
CREATE TABLE orders (
  id INTEGER NOT NULL,
  customer_id INTEGER NOT NULL,
  ordered TIMESTAMP NOT NULL,
  note VARCHAR(100)
)
;

/* TABLE: order_lines */
CREATE TABLE order_lines (
  order_id INTEGER NOT NULL,
  line INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity SMALLINT NOT NULL,
  discount DOUBLE PRECISION
)
;

/* PUMP: (customers) */
INSERT INTO customers (
  id,
  name,
  city,
  vip,
  joined
) VALUES (
  :id,
  :name,
  :city,
  :vip,
  :joined
)
;

/* PUMP: (products) */
INSERT INTO products (
  id,
  name,
  price,
  description
) VALUES (
  :id,
  :name,
  :price,
  :description
)
;

/* PUMP: (orders) */
INSERT INTO orders (
  id,
  customer_id,
  ordered,
  note
) VALUES (
  :id,
  :customer_id,
  :ordered,
  :note
)
;

/* PUMP: (order lines) */
INSERT INTO order_lines (
  order_id,
  line,
  product_id,
  quantity,
  discount
) VALUES (
  :order_id,
  :line,
  :product_id,
  :quantity,
  :discount
)
;

/* INDEX (customers): sqlite_autoindex_0 */
ALTER TABLE customers
ADD PRIMARY KEY (
  id
)
;

/* INDEX (customers): ix_customers_city */
CREATE INDEX ix_customers_city1
ON customers(
  city
)
;

/* INDEX (products): sqlite_autoindex_0 */
ALTER TABLE products
ADD PRIMARY KEY (
  id
)
;

/* INDEX (products): ux_products_name */
CREATE UNIQUE INDEX ux_products_name2
ON products(
  name
)
;

/* INDEX (orders): sqlite_autoindex_0 */
ALTER TABLE orders
ADD PRIMARY KEY (
  id
)
;

/* INDEX (order_lines): sqlite_autoindex_order lines_1 */
ALTER TABLE order_lines
ADD PRIMARY KEY (
  order_id,
  line
)
;

/* KEY: (orders) */
ALTER TABLE orders
ADD CONSTRAINT ordersKey1
FOREIGN KEY (
  customer_id
) REFERENCES customers(
  id
)
;

/* KEY: (order_lines) */
ALTER TABLE order_lines
ADD CONSTRAINT order_linesKey1
FOREIGN KEY (
  product_id
) REFERENCES products(
  id
)
;

/* KEY: (order_lines) */
ALTER TABLE order_lines
ADD CONSTRAINT order_linesKey2
FOREIGN KEY (
  order_id
) REFERENCES orders(
  id
)
ON DELETE CASCADE
;
